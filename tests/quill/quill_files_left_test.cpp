// What a rewrite leaves: a dangling symbolic link kept with its target made, the temporaries of a
// stopped rewrite listed by check and removed by the next rewrite, names of a temporary's
// pattern that are not stale left alone, and nothing at all after a write past a file-size limit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "quill_run.h"
#include "temp_dir.h"

namespace quill::test {
namespace {

namespace fs = std::filesystem;

const std::string kRex = "REX,DOG,BOXER,FAWN,8,M,RAJ,LEEDS,DR JONES,\r\n";
const std::string kRows = "NAME,KIND,BREED,COLOUR,AGE,SEX,OWNER,TOWN,VET,NOTE\nMAX,DOG\n";

class FilesLeftTest : public ::testing::Test {
 protected:
  void SetUp() override { writeFile("F", fieldFileOf(kNames)); }
  TempDir dir_;
};

TEST_F(FilesLeftTest, AnImportIntoADanglingLinkMakesItsTargetAndKeepsTheLink) {
  // Was: the link replaced by a regular file, and the target made empty.
  fs::create_directory("data");
  fs::create_symlink("data/PETS", "LINK");
  const QuillResult r = runQuill({"import", "F", "LINK"}, kRows);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink("LINK"));
  EXPECT_EQ(readFile("data/PETS"), "MAX,DOG,,,,,,,,\r\n");
}

TEST_F(FilesLeftTest, CheckListsAStoppedRewritesTemporariesAndTheNextRewriteRemovesThem) {
  // Was: listed by no command and left for ever.
  writeFile("A", kRex);
  const char* stale[] = {".A.quill-new-Ab12Cd", ".A~.quill-backup-x9Y8z7", ".A.quill-import-QQQQQQ",
                         ".A.quill-sort-s0rt00"};
  for (const char* name : stale) writeFile(name, "partial");
  // Of the pattern but not a temporary's name, or another file's: left alone.
  const char* others[] = {".A.quill-new-TOOLONG1", ".B.quill-new-Ab12Cd", ".A.quill-output-Ab12Cd"};
  for (const char* name : others) writeFile(name, "mine");

  const QuillResult check = runQuill({"check", "F", "A"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out,
            "A: the temporary file \".A.quill-import-QQQQQQ\" was left by a quill that was "
            "stopped; the next edit, remove or import of this answer file removes it\n"
            "A: the temporary file \".A.quill-new-Ab12Cd\" was left by a quill that was "
            "stopped; the next edit, remove or import of this answer file removes it\n"
            "A: the temporary file \".A.quill-sort-s0rt00\" was left by a quill that was "
            "stopped; the next edit, remove or import of this answer file removes it\n"
            "A: the temporary file \".A~.quill-backup-x9Y8z7\" was left by a quill that was "
            "stopped; the next edit, remove or import of this answer file removes it\n");

  EXPECT_EQ(runQuill({"edit", "F", "A", "1", "AGE=9"}).status, 0);
  for (const char* name : stale) EXPECT_FALSE(fs::exists(name)) << name;
  for (const char* name : others) EXPECT_EQ(readFile(name), "mine") << name;
  EXPECT_EQ(runQuill({"check", "F", "A"}).status, 0);
}

TEST_F(FilesLeftTest, CheckPromisesNoRemovalTheNextRewriteCannotMake) {
  // Was: "the next edit, remove or import of this answer file removes it" of every temporary,
  // one planted by another user in /tmp too.
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root may remove any file: a folder that stops the removal needs another user";
  }
  fs::create_directory("data");
  writeFile("data/A", kRex);
  writeFile("data/.A.quill-new-Ab12Cd", "planted");
  fs::permissions("data", fs::perms::owner_read | fs::perms::owner_exec);
  const QuillResult check = runQuill({"check", "F", "data/A"});
  fs::permissions("data", fs::perms::owner_all);
  EXPECT_EQ(check.out,
            "data/A: the temporary file \".A.quill-new-Ab12Cd\" was left by a quill that was "
            "stopped, or put there; the next edit, remove or import of this answer file cannot "
            "remove it (a file in a folder this user cannot write to)\n");
}

TEST_F(FilesLeftTest, AFieldFileNamedAsATemporaryIsNotRemoved) {
  writeFile("A", kRex);
  writeFile(".A.quill-new-FIELDS", fieldFileOf(kNames));
  EXPECT_EQ(runQuill({"edit", ".A.quill-new-FIELDS", "A", "1", "AGE=9"}).status, 0);
  EXPECT_EQ(readFile(".A.quill-new-FIELDS"), fieldFileOf(kNames));
}

TEST_F(FilesLeftTest, TheBackupOfALinkedFileLiesBesideItsTarget) {
  fs::create_directory("data");
  writeFile("data/PETS", kRex);
  fs::create_symlink("data/PETS", "LINK");
  EXPECT_EQ(runQuill({"edit", "F", "LINK", "1", "AGE=9"}).status, 0);
  EXPECT_TRUE(fs::is_symlink("LINK"));
  EXPECT_EQ(readFile("data/PETS~"), kRex);
  EXPECT_FALSE(fs::exists("LINK~"));
}

TEST_F(FilesLeftTest, ALinkChainIsFollowedToTheFileAndALoopIsRefused) {
  fs::create_directory("data");
  writeFile("data/PETS", kRex);
  fs::create_symlink("data/PETS", "SECOND");
  fs::create_symlink("SECOND", "FIRST");
  const QuillResult r = runQuill({"edit", "F", "FIRST", "1", "AGE=9"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink("FIRST"));
  EXPECT_TRUE(fs::is_symlink("SECOND"));
  EXPECT_EQ(readFile("data/PETS~"), kRex);
  EXPECT_NE(readFile("data/PETS"), kRex);

  fs::create_symlink("LOOP2", "LOOP1");
  fs::create_symlink("LOOP1", "LOOP2");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"edit", "F", "LOOP1", "1", "AGE=9"},
        std::vector<std::string>{"export", "F", "data/PETS", "-o", "LOOP1"}}) {
    const QuillResult loop = runQuill(args);
    EXPECT_EQ(loop.status, 2);
    EXPECT_NE(loop.err.find("Too many levels of symbolic links"), std::string::npos) << loop.err;
    EXPECT_TRUE(fs::is_symlink("LOOP1"));
    EXPECT_TRUE(fs::is_symlink("LOOP2"));
  }
}

// Another user's link in a folder that keeps others' files (/tmp) is followed only as the kernel
// lets it (fs.protected_symlinks): quill does not walk it by hand.
TEST_F(FilesLeftTest, APlantedLinkInAStickyFolderIsFollowedOnlyAsTheKernelLetsIt) {
  // Was: quill read the link itself and appended to the file it named, where cat >> is refused.
  std::string setting = readFile("/proc/sys/fs/protected_symlinks");
  if (setting.rfind('1', 0) != 0) {
    GTEST_SKIP() << "fs.protected_symlinks is not 1 on this machine, and the test does not set it";
  }
  fs::create_directories("private");
  writeFile("private/secret.ANS", kRex);
  fs::create_directory("shared");
  fs::permissions("shared", fs::perms::all | fs::perms::sticky_bit);
  fs::create_symlink(fs::absolute("private/secret.ANS"), "shared/A.ANS");
  fs::create_symlink(fs::absolute("private/out.csv"), "shared/out.csv");
  if (::lchown("shared/A.ANS", 54321, 54321) != 0 ||
      ::lchown("shared/out.csv", 54321, 54321) != 0) {
    GTEST_SKIP() << "the links cannot be given to another user (the test is not root)";
  }
  const QuillResult import = runQuill({"import", "F", "shared/A.ANS"}, kRows);
  EXPECT_EQ(import.status, 2);
  EXPECT_NE(import.err.find("Permission denied"), std::string::npos) << import.err;
  EXPECT_EQ(readFile("private/secret.ANS"), kRex);
  const QuillResult exported =
      runQuill({"export", "F", "private/secret.ANS", "-o", "shared/out.csv"});
  EXPECT_EQ(exported.status, 2);
  EXPECT_FALSE(fs::exists("private/out.csv"));
}

// Every command that writes a file, under a file-size limit (ulimit -f) that its new file passes.
struct LimitCase {
  std::vector<std::string> args;
  std::string input;
  std::string err;  // how the message ends
};

class FileSizeLimit : public FilesLeftTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(FileSizeLimit, IsAFailedWriteWithItsMessageAndLeavesNoTemporary) {
  // Was: the command killed by SIGXFSZ (status 153, no message), its temporary left behind.
  std::string records;
  for (int i = 0; records.size() < 300 * 1024; ++i) records += std::to_string(i) + kRex;
  writeFile("A", records);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit limit = before;
  limit.rlim_cur = 200 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const QuillResult r = runQuill(GetParam().args, GetParam().input);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
  EXPECT_EQ(r.status, 2);
  const std::string& end = GetParam().err;
  EXPECT_GE(r.err.size(), end.size());
  EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), end.size())), end) << r.err;
  EXPECT_EQ(readFile("A"), records);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name != "A" && name != "F") left.push_back(name);
  }
  EXPECT_TRUE(left.empty()) << left.front();
}

INSTANTIATE_TEST_SUITE_P(
    WritingCommands, FileSizeLimit,
    ::testing::Values(
        LimitCase{{"edit", "F", "A", "1", "AGE=9"}, "", "File too large; nothing was changed\n"},
        LimitCase{{"remove", "F", "A", "1"}, "", "File too large; nothing was changed\n"},
        LimitCase{{"import", "F", "A"}, kRows, "File too large; nothing was changed\n"},
        LimitCase{
            {"export", "F", "A", "-o", "OUT"}, "", "cannot write \"OUT\": File too large\n"}));

}  // namespace
}  // namespace quill::test
