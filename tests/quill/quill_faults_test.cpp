// quill's rewrites with every call under them failed in turn: the answer file is as before (or,
// past the rename, as after), nothing temporary stays, and the message names the file and the
// reason. Then the failures that change what a rewrite does: no hard links, an append refused,
// an owner that cannot be kept, a full disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "quill_in_process.h"
#include "temp_dir.h"

namespace quill::test {
namespace {

const std::string kRex = "REX,DOG,BOXER,FAWN,8,M,RAJ,LEEDS,DR JONES,\r\n";
const std::string kTom = "TOM,CAT,TABBY,GREY,6,F,JOE,BATH,DR REED,SHY\r\n";
const std::string kOld = kRex + kTom;
const std::string kRows = "NAME,KIND,BREED,COLOUR,AGE,SEX,OWNER,TOWN,VET,NOTE\nMAX,DOG\n";
const std::string kMax = "MAX,DOG,,,,,,,,\r\n";

struct Rewrite {
  const char* name;
  std::vector<std::string> args;
  std::string answerFile;  // "A", or "M", which is missing before
  std::string after;       // the answer file after a run that nothing fails
  friend void PrintTo(const Rewrite& r, std::ostream* os) { *os << r.name; }
};

const Rewrite kRewrites[] = {
    {"edit",
     {"edit", "F", "A", "2", "NOTE=BOLD"},
     "A",
     kRex + "TOM,CAT,TABBY,GREY,6,F,JOE,BATH,DR REED,BOLD\r\n"},
    {"remove", {"remove", "F", "A", "1", "--no-backup"}, "A", kTom},
    {"removeWhere", {"remove", "F", "A", "--where", "KIND=CAT"}, "A", kRex},
    {"import", {"import", "F", "A", "rows.csv"}, "A", kOld + kMax},
    {"importIntoMissing", {"import", "F", "M", "rows.csv"}, "M", kMax},
};

// Names in the folder that hold ".quill-": a temporary left behind.
std::vector<std::string> leftTemporaries() {
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name.find(".quill-") != std::string::npos) left.push_back(name);
  }
  return left;
}

class RewriteFaultTable : public ::testing::TestWithParam<Rewrite> {
 protected:
  void reset() {
    writeFile("F", fieldFileOf(kNames));
    writeFile("A", kOld);
    writeFile("rows.csv", kRows);
    std::filesystem::remove("A~");
    std::filesystem::remove("M");
  }
  std::string before() const { return GetParam().answerFile == "M" ? "<missing>" : kOld; }
  TempDir dir_;
};

TEST_P(RewriteFaultTable, EveryFailedCallLeavesTheFileWholeAndSaysWhy) {
  const Rewrite& rewrite = GetParam();
  reset();
  const InProcessResult clean = runQuillWith(rewrite.args, [](FailingFileCalls&) {});
  ASSERT_EQ(clean.status, 0) << clean.err;
  ASSERT_EQ(readFile(rewrite.answerFile), rewrite.after);
  // The table reaches each kind a rewrite makes.
  for (const FileCall kind :
       {FileCall::Open, FileCall::Write, FileCall::Sync, FileCall::Rename, FileCall::SyncFolder}) {
    EXPECT_GT(clean.counts[static_cast<std::size_t>(kind)], 0) << nameOf(kind);
  }

  for (const FailedCall& f : failedCallsOf(clean.counts)) {
    SCOPED_TRACE(f.what());
    reset();
    const InProcessResult r =
        runQuillWith(rewrite.args, [&](FailingFileCalls& calls) { f.applyTo(calls); });
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("\"" + rewrite.answerFile), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::strerror(f.err())), std::string::npos) << r.err;
    const std::string now = readFile(rewrite.answerFile);
    if (now == before()) {
      EXPECT_NE(r.err.find("; nothing was changed\n"), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(now, rewrite.after);
      EXPECT_NE(r.err.find("the new answer file is in place"), std::string::npos) << r.err;
    }
    EXPECT_EQ(leftTemporaries(), std::vector<std::string>{});
    const std::string backup = readFile(rewrite.answerFile + "~");
    EXPECT_TRUE(backup == "<missing>" || backup == kOld) << backup;
  }
}

INSTANTIATE_TEST_SUITE_P(Rewrites, RewriteFaultTable, ::testing::ValuesIn(kRewrites),
                         [](const auto& info) { return std::string(info.param.name); });

class RewriteFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile("F", fieldFileOf(kNames));
    writeFile("A", kOld);
  }
  TempDir dir_;
};

mode_t modeOf(const char* name) {
  struct stat st {};
  return ::stat(name, &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(RewriteFailureTest, ABackupCopiedWhereNoHardLinkIsMadeKeepsTheMode) {
  // Was: the copy was made 0600 whatever the old file's mode.
  ::chmod("A", 0640);
  const InProcessResult r = runQuillWith({"edit", "F", "A", "1", "AGE=9"},
                                         [](auto& calls) { calls.failAll(FileCall::Link, EXDEV); });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile("A~"), kOld);
  EXPECT_EQ(modeOf("A~"), 0640u);
  EXPECT_EQ(modeOf("A"), 0640u);
}

TEST_F(RewriteFailureTest, AFileItsUserCouldNotAppendToIsNotReplaced) {
  // The first open for writing is the append QXSTART would make.
  const InProcessResult r = runQuillWith({"edit", "F", "A", "1", "AGE=9"}, [](auto& calls) {
    calls.failAt(FileCall::Open, 1, EACCES);
  });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "quill: cannot rewrite answer file \"A\": Permission denied (QXSTART could not append "
            "to it either); nothing was changed\n");
  EXPECT_EQ(readFile("A"), kOld);
  // Was: the same words for every errno. Out of descriptors, or on a read-only file system, the
  // probe says nothing of QXSTART.
  for (const int err : {EMFILE, EROFS}) {
    const InProcessResult other = runQuillWith({"edit", "F", "A", "1", "AGE=9"}, [&](auto& calls) {
      calls.failAt(FileCall::Open, 1, err);
    });
    EXPECT_EQ(other.err, "quill: cannot rewrite answer file \"A\": " +
                             std::string(std::strerror(err)) + "; nothing was changed\n");
  }
  if (::geteuid() != 0) {
    // And for real, where permissions hold.
    ::chmod("A", 0444);
    const QuillResult real = runQuill({"remove", "F", "A", "1"});
    EXPECT_EQ(real.status, 2);
    EXPECT_NE(real.err.find("Permission denied"), std::string::npos) << real.err;
    EXPECT_EQ(readFile("A"), kOld);
  }
}

TEST_F(RewriteFailureTest, TheNewFileKeepsTheModeOwnerAndGroupOrTheRewriteIsRefused) {
  ::chmod("A", 0604);
  struct stat old {};
  ASSERT_EQ(::stat("A", &old), 0);
  const bool canChown = ::geteuid() == 0 && ::chown("A", 1234, 4321) == 0;
  EXPECT_EQ(runQuill({"edit", "F", "A", "1", "AGE=9"}).status, 0);
  struct stat now {};
  ASSERT_EQ(::stat("A", &now), 0);
  EXPECT_EQ(now.st_mode & 07777, 0604u);
  EXPECT_EQ(now.st_uid, canChown ? 1234u : old.st_uid);
  EXPECT_EQ(now.st_gid, canChown ? 4321u : old.st_gid);

  // Where the mode (or owner) cannot be given, nothing is replaced.
  const std::string edited = readFile("A");
  const InProcessResult r = runQuillWith({"edit", "F", "A", "1", "AGE=10"}, [](auto& calls) {
    calls.failAll(FileCall::Chmod, EPERM);
  });
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("quill: cannot give the new file the "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" of \"A\": Operation not permitted; nothing was changed\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(readFile("A"), edited);
}

TEST_F(RewriteFailureTest, AFileSystemWithoutModesTakesARewriteWhereTheModeIsTheOldOnesAlready) {
  // Was: every rewrite refused there ("Function not implemented"), even where nothing differs.
  // (A FAT or exFAT image through FUSE would show it for real; the seam gives its errno.)
  for (const int err : {ENOSYS, EOPNOTSUPP}) {
    SCOPED_TRACE(err);
    writeFile("A", kOld);
    ::chmod("A", 0600);  // the temporary's own mode
    const InProcessResult same = runQuillWith({"edit", "F", "A", "1", "AGE=9"}, [&](auto& calls) {
      calls.failAll(FileCall::Chmod, err);
    });
    EXPECT_EQ(same.status, 0) << same.err;
    ::chmod("A", 0644);
    const std::string edited = readFile("A");
    const InProcessResult other = runQuillWith({"edit", "F", "A", "1", "AGE=10"}, [&](auto& calls) {
      calls.failAll(FileCall::Chmod, err);
    });
    EXPECT_EQ(other.status, 2);
    EXPECT_EQ(readFile("A"), edited);
    const InProcessResult exported =
        runQuillWith({"export", "F", "A", "-o", "out.csv"},
                     [&](auto& calls) { calls.failAll(FileCall::Chmod, err); });
    EXPECT_EQ(exported.status, 0) << exported.err;
  }
}

TEST_F(RewriteFailureTest, ABackupNameHeldByAnotherUsersFileSaysWhoseAndTheWayRound) {
  // Was: "cannot write the backup "A~": Operation not permitted", nothing more, for every rewrite
  // in a folder that keeps others' files (/tmp) where another user put an A~.
  writeFile("A~", "planted");
  const bool chowned = ::geteuid() == 0 && ::lchown("A~", 54321, 54321) == 0;
  // The first rename of an edit is the backup's.
  const InProcessResult r = runQuillWith({"edit", "F", "A", "1", "AGE=9"}, [](auto& calls) {
    calls.failAt(FileCall::Rename, 1, EPERM);
  });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, std::string("quill: cannot write the backup \"A~\": Operation not permitted") +
                       (chowned ? " (a file of user 54321 has that name)" : "") +
                       "; without a backup (--no-backup) the rewrite can be made; nothing was "
                       "changed\n");
  EXPECT_EQ(readFile("A"), kOld);
  EXPECT_EQ(leftTemporaries(), std::vector<std::string>{});
  EXPECT_EQ(runQuill({"edit", "F", "A", "1", "AGE=9", "--no-backup"}).status, 0);
  EXPECT_EQ(readFile("A~"), "planted");
}

TEST_F(RewriteFailureTest, AFullDiskSaysTheAnswerFileWasKept) {
  const InProcessResult r = runQuillWith({"edit", "F", "A", "1", "AGE=9"}, [](auto& calls) {
    calls.failAll(FileCall::Write, ENOSPC);
  });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "quill: cannot write \"A\": No space left on device; nothing was changed\n");
  EXPECT_EQ(readFile("A"), kOld);
}

TEST_F(RewriteFailureTest, AnImportIntoAMissingFileThatFailsLeavesItMissing) {
  writeFile("rows.csv", kRows);
  const InProcessResult r = runQuillWith({"import", "F", "M", "rows.csv"},
                                         [](auto& calls) { calls.failAll(FileCall::Sync, EIO); });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "quill: cannot sync \"M\": Input/output error; nothing was changed\n");
  EXPECT_FALSE(std::filesystem::exists("M"));
}

TEST_F(RewriteFailureTest, AnExportWhoseModeCannotBeSetWritesNothing) {
  const InProcessResult r = runQuillWith({"export", "F", "A", "-o", "out.csv"},
                                         [](auto& calls) { calls.failAll(FileCall::Chmod, EIO); });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "quill: cannot set the mode of \"out.csv\": Input/output error\n");
  EXPECT_FALSE(std::filesystem::exists("out.csv"));
  EXPECT_EQ(leftTemporaries(), std::vector<std::string>{});
}

TEST_F(RewriteFailureTest, AnExportRemovesWhatAStoppedExportToItsNameLeftButNotOneUnderWay) {
  // Was: a killed export -o left ".out.csv.quill-output-*" every time, which nothing removed.
  writeFile(".out.csv.quill-output-Ab12Cd", "partial");
  writeFile(".out.csv.quill-output-Xy34Zw", "being written");
  const int held = ::open(".out.csv.quill-output-Xy34Zw", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  writeFile(".other.csv.quill-output-Ab12Cd", "another output's");
  EXPECT_EQ(runQuill({"export", "F", "A", "-o", "out.csv"}).status, 0);
  ::close(held);
  EXPECT_FALSE(std::filesystem::exists(".out.csv.quill-output-Ab12Cd"));
  EXPECT_EQ(readFile(".out.csv.quill-output-Xy34Zw"), "being written");
  EXPECT_EQ(readFile(".other.csv.quill-output-Ab12Cd"), "another output's");
}

}  // namespace
}  // namespace quill::test
