// quill edit and remove: by line and by --where, the backup, --dry-run, refusals that change
// nothing; the lock they share with QXSTART's appends, and an append after a rewrite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "files/open_file.h"
#include "quill_run.h"
#include "temp_dir.h"

namespace quill::test {
namespace {

// Runs quill as a separate program on a three-record answer file, then compares the bytes of A,
// and of the backup A~ where one is due, with lines built from these constants. Most tests also
// pin the exit status or the exact message. The last three bring in a second party: a flock held
// by the test itself, or an OpenFile appending from this process while quill or the lock holder
// has the file.
const std::string kRex = "REX,DOG,BOXER,FAWN,8,M,RAJ,LEEDS,DR JONES,\r\n";
const std::string kTom = "TOM,CAT,TABBY,GREY,6,F,JOE,BATH,DR REED,SHY\r\n";
const std::string kMax = "MAX,DOG,BEAGLE,TAN,6,M,TOM,LEEDS,DR JONES,\r\n";

class RewriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile("F", fieldFileOf(kNames));
    writeFile("A", kRex + kTom + kMax);
  }
  TempDir dir_;
};

TEST_F(RewriteTest, EditChangesOneRecordAndKeepsTheOldFileAsBackup) {
  // Fields are given by name and by number in one call; "10=" has an empty value, so SHY goes and
  // the line ends in its comma.
  const QuillResult r = runQuill({"edit", "F", "A", "2", "KIND=DOG", "10=", "AGE=7"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile("A"), kRex + "TOM,DOG,TABBY,GREY,7,F,JOE,BATH,DR REED,\r\n" + kMax);
  EXPECT_EQ(readFile("A~"), kRex + kTom + kMax);
}

TEST_F(RewriteTest, RemoveByLinesOrWhereAndNoBackup) {
  EXPECT_EQ(runQuill({"remove", "F", "A", "3", "1", "3", "--no-backup"}).status, 0);
  EXPECT_EQ(readFile("A"), kTom);
  EXPECT_FALSE(std::filesystem::exists("A~"));
  // A~ does not exist yet, so the backup checked below can only come from the second removal.
  writeFile("A", kRex + kTom + kMax);
  EXPECT_EQ(runQuill({"remove", "F", "A", "--where", "KIND=DOG"}).status, 0);
  EXPECT_EQ(readFile("A"), kTom);
  EXPECT_EQ(readFile("A~"), kRex + kTom + kMax);
}

TEST_F(RewriteTest, DryRunPrintsTheRecordsAsFindDoesAndWritesNothing) {
  const QuillResult remove = runQuill({"remove", "F", "A", "--where", "2=DOG", "--dry-run"});
  EXPECT_EQ(remove.out,
            "LINE,NAME,KIND,BREED,COLOUR,AGE,SEX,OWNER,TOWN,VET,NOTE\r\n"
            "1,REX,DOG,BOXER,FAWN,8,M,RAJ,LEEDS,DR JONES,\r\n"
            "3,MAX,DOG,BEAGLE,TAN,6,M,TOM,LEEDS,DR JONES,\r\n");
  const QuillResult find = runQuill({"find", "F", "A", "2=DOG", "--format", "csv"});
  EXPECT_EQ(find.out, remove.out);
  // For edit the dry run shows the record as it would become: BOLD stands where the file still has
  // SHY.
  const QuillResult edit = runQuill({"edit", "F", "A", "2", "NOTE=BOLD", "-n"});
  EXPECT_EQ(edit.out,
            "LINE,NAME,KIND,BREED,COLOUR,AGE,SEX,OWNER,TOWN,VET,NOTE\r\n"
            "2,TOM,CAT,TABBY,GREY,6,F,JOE,BATH,DR REED,BOLD\r\n");
  EXPECT_EQ(readFile("A"), kRex + kTom + kMax);
  EXPECT_FALSE(std::filesystem::exists("A~"));
}

TEST_F(RewriteTest, RefusalsChangeNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"edit", "F", "A", "4", "1=X"},
       "quill: the answer file \"A\" has no line 4: it has 3 lines; nothing was changed\n"},
      {{"remove", "F", "A", "2", "9"},
       "quill: the answer file \"A\" has no line 9: it has 3 lines; nothing was changed\n"},
      {{"edit", "F", "A", "1", "NOTE=a,b"},
       "quill: the value for field 10: character 2 is a comma, which no answer can hold\n"},
      {{"edit", "F", "A", "1", "PET=x"}, "quill: no field is named \"PET\"\n"},
      {{"edit", "F", "A", "1", "11=x"}, "quill: no field is named \"11\"\n"},
      {{"edit", "F", "A", "1", "NAME"}, "quill: \"NAME\" is not FIELD=VALUE\n"},
      {{"remove", "F", "A"}, "quill: remove needs the LINEs to remove or --where CONDITION\n"},
  };
  for (const Case& c : cases) {
    const QuillResult r = runQuill(c.args);
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(runQuill({"remove", "F", "A", "0"}).status, 2);
  // Nothing rewrites A between the cases, so this one check covers them all.
  EXPECT_EQ(readFile("A"), kRex + kTom + kMax);
  EXPECT_FALSE(std::filesystem::exists("A~"));
}

TEST_F(RewriteTest, ALineOfOtherThanTenItemsCanBeRemovedByNumberOnly) {
  writeFile("A", kRex + "BROKEN,LINE\r\n" + kMax);
  const QuillResult where = runQuill({"remove", "F", "A", "--where", "1=MAX"});
  EXPECT_EQ(where.status, 2);
  EXPECT_EQ(where.err, "A:2: a record of 2 items, not 10 (quill check lists every such line)\n");
  EXPECT_EQ(runQuill({"remove", "F", "A", "2"}).status, 0);
  EXPECT_EQ(readFile("A"), kRex + kMax);
}

TEST_F(RewriteTest, AFieldNameThatIsNotUniqueNeedsItsNumber) {
  writeFile("G", fieldFileOf({"X", "X", "3", "4", "5", "6", "7", "8", "9", "10"}));
  const QuillResult r = runQuill({"find", "G", "A", "X=REX"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "quill: fields 1, 2 are all named \"X\": name the one you mean by its number\n");
  EXPECT_EQ(runQuill({"find", "G", "A", "1=REX"}).status, 0);
  // Status 1 is a search without a match, since = is exact about case; status 2 above is a
  // refusal.
  EXPECT_EQ(runQuill({"find", "G", "A", "1=rex"}).status, 1);
}

TEST_F(RewriteTest, AHeldLockMakesQuillGiveUpAndChangeNothing) {
  // The lock belongs to this open of the file, so quill's own open conflicts with it. O_CLOEXEC
  // keeps the descriptor out of the program started below, and closing it here gives the lock up.
  const int fd = ::open("A", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const QuillResult r = runQuill({"remove", "F", "A", "1"});
  ::close(fd);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "quill: A: answer file is in use (another quill or QXSTART holds its lock); nothing "
            "was changed\n");
  EXPECT_EQ(readFile("A"), kRex + kTom + kMax);
}

TEST_F(RewriteTest, AnAppendAfterARewriteGoesIntoTheNewFile) {
  // Opened before the removal, so it starts out on the file that becomes the backup. NEW must land
  // in the file now called A, and A~ must not gain it.
  OpenFile answers(Mode::Append, "A", "answer file");
  ASSERT_EQ(runQuill({"remove", "F", "A", "1"}).status, 0);
  answers.writeLine("NEW,,,,,,,,,");
  EXPECT_EQ(readFile("A"), kTom + kMax + "NEW,,,,,,,,,\r\n");
  EXPECT_EQ(readFile("A~"), kRex + kTom + kMax);
}

TEST_F(RewriteTest, AnAppendWaitsForTheLockAsLongAsItIsHeld) {
  // flock also conflicts between two opens within one process, so this descriptor can hold off the
  // append made by the thread below.
  const int fd = ::open("A", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  OpenFile answers(Mode::Append, "A", "answer file");
  // The check below comes once the append has found the lock held twice.
  int retries = 0;
  std::promise<void> metTheLock;
  // Called on the appending thread, the only one to touch retries. The test is == 2 and not >= 2
  // because a second set_value would throw.
  answers.setLockWait([&](std::chrono::milliseconds time) {
    if (++retries == 2) metTheLock.set_value();
    std::this_thread::sleep_for(time);
  });
  std::thread append([&] { answers.writeLine("NEW,,,,,,,,,"); });
  // EXPECT rather than ASSERT: returning here would destroy a thread not yet joined, which ends
  // the whole test program.
  EXPECT_EQ(metTheLock.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the append never met the lock";
  EXPECT_EQ(readFile("A"), kRex + kTom + kMax);
  ::close(fd);
  // The lock has to be released before this join, or the append would go on waiting and the join
  // never return. Only after it is the new line sure to be written.
  append.join();
  EXPECT_EQ(readFile("A"), kRex + kTom + kMax + "NEW,,,,,,,,,\r\n");
}

}  // namespace
}  // namespace quill::test
