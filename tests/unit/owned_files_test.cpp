// The owned descriptor and the temporary that removes itself, the same-file test, and a failed
// append whose part line cannot be cut off again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

#include "base/fault.h"
#include "base/owned_fd.h"
#include "failing_file_calls.h"
#include "fault_checks.h"
#include "files/open_file.h"
#include "files/same_file.h"
#include "files/temp_file.h"
#include "temp_dir.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// F_GETFD only reads the descriptor's flags, so asking changes nothing; it fails when the number
// is not open. The answer is about the number, which a later open may use again.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(OwnedFd, OneOwnerClosesItOnceWhereverItMoved) {
  const int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  {
    OwnedFd first(raw);
    OwnedFd second(std::move(first));
    // Reading the moved-from owner is intended: it must be empty, or its destructor would close
    // the descriptor a second time.
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), raw);
    OwnedFd third;
    third = std::move(second);
    EXPECT_TRUE(isOpen(raw));
  }
  // Three owners have gone out of scope and only the last held the descriptor. This has to be
  // checked before the next open, which may get the same number.
  EXPECT_FALSE(isOpen(raw));
  OwnedFd released(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int kept = released.release();
  // After release() the owner has nothing left to close, so the test must close the descriptor
  // itself.
  released.reset();
  EXPECT_TRUE(isOpen(kept));
  ::close(kept);
}

TEST(TempFile, IsRemovedUnlessCommittedAndNamedAfterItsTarget) {
  TempDir dir;
  fs::create_directory("sub");
  std::string path;
  {
    TempFile temp = TempFile::beside("sub/ANS", "new");
    path = temp.path();
    // rfind with position 0 tests for a prefix. The temporary lies in the target's own folder,
    // which keeps the later rename within one file system.
    EXPECT_EQ(path.rfind("sub/.ANS.quill-new-", 0), 0u) << path;
    EXPECT_TRUE(fs::exists(path));
    TempFile moved = std::move(temp);
    // Only the new owner may know the path; otherwise the moved-from object would remove the file
    // as well.
    EXPECT_TRUE(temp.path().empty());
  }
  EXPECT_FALSE(fs::exists(path));

  writeFile("ANS", "old");
  TempFile temp = TempFile::beside("ANS", "new");
  ASSERT_EQ(::write(temp.fd(), "new", 3), 3);
  path = temp.path();
  temp.commitAs("ANS");
  EXPECT_EQ(readFile("ANS"), "new");
  EXPECT_FALSE(fs::exists(path));
  // A committed temporary leaves the target in place when it goes.
  temp = TempFile();
  EXPECT_EQ(readFile("ANS"), "new");
}

TEST(TempFile, AFailedRenameSaysTheTargetAndReasonAndLeavesNothing) {
  TempDir dir;
  test::FailingFileCalls calls;
  // EXDEV is the error rename gives across file systems. The inner block ends while the override
  // is still in place, so the clean-up is seen to work without a rename.
  calls.failAll(FileCall::Rename, EXDEV);
  const FileCallsOverride override(calls);
  std::string path;
  {
    TempFile temp = TempFile::beside("ANS", "new");
    path = temp.path();
    EXPECT_EQ(test::faultOf([&] { temp.commitAs("ANS"); }),
              "cannot rename a temporary file to \"ANS\": Invalid cross-device link");
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists("ANS"));
}

TEST(SameFile, ANameAndADescriptorOfOneFileAreTheSameThroughAnyLink) {
  TempDir dir;
  writeFile("A", "x");
  // B has the same content as A, so the test tells identity from equal bytes.
  writeFile("B", "x");
  fs::create_symlink("A", "LINK");
  const OwnedFd fd(::open("A", O_RDONLY | O_CLOEXEC));
  EXPECT_TRUE(sameFile(fd.get(), "A"));
  EXPECT_TRUE(sameFile(fd.get(), "LINK"));
  EXPECT_FALSE(sameFile(fd.get(), "B"));
  // A name that does not exist is simply a different file, not a fault.
  EXPECT_FALSE(sameFile(fd.get(), "MISSING"));
}

TEST(AppendFaults, APartLineThatCannotBeCutOffIsSaid) {
  // Was: the failed ftruncate ignored, and the fault said only "cannot write".
  TempDir dir;
  writeFile("ANS", "OLD\r\n");
  test::FailingFileCalls calls;
  // Two failures have to meet: the write runs out of space, and each attempt to cut the file back
  // fails with EIO. The message must carry both reasons, the write's first.
  calls.failAt(FileCall::Write, 1, ENOSPC, true);
  calls.failAll(FileCall::Truncate, EIO);
  const FileCallsOverride override(calls);
  OpenFile file(Mode::Append, "ANS", "answer file");
  EXPECT_EQ(test::faultOf([&] { file.writeLine("A,B,C,D,E,F,G,H,I,J"); }),
            "cannot write to answer file \"ANS\": No space left on device; and cannot cut the "
            "part of the line written off again, so the file may end in a part of it: "
            "Input/output error");
}

}  // namespace
}  // namespace quill
