// FileStore: items read from a table of byte inputs, the three open modes, what may be opened,
// deleting by name, close-on-exec, and whole lines after a failed write.
#include "filestore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/fault.h"
#include "fault_checks.h"
#include "harness.h"

namespace quill {
namespace {

using test::faultOf;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Drives FileStore on real files and checks the bytes on disk, the items read back, the process's
// descriptors or the exact text of a fault. A test opens a file under a role in one of three
// modes, then reads items or writes lines through that role; the label and name given to open come
// back in later fault messages. The descriptor checks read /proc/self/fd, so they need Linux. The
// failed-write test works in a forked child, because a file-size limit binds the whole process.
class FileStoreTest : public ::testing::Test {
 protected:
  TempDir dir_;
  FileStore files_;
};

// The descriptors of this process that are open on `path`.
std::vector<int> descriptorsOn(const std::filesystem::path& path) {
  std::vector<int> fds;
  // The links in /proc/self/fd hold absolute paths, so a relative name would never match.
  // absolute() does not resolve a symbolic link, so `path` must not be one.
  auto target = std::filesystem::absolute(path);
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // A descriptor may be gone by the time its link is read. The error code form skips such an
    // entry instead of throwing.
    std::error_code ec;
    auto link = std::filesystem::read_symlink(entry.path(), ec);
    if (!ec && link == target) fds.push_back(std::stoi(entry.path().filename().string()));
  }
  return fds;
}

struct ItemCase {
  std::string label;
  std::string bytes;
  std::vector<std::string> items;
};

std::vector<ItemCase> itemCases() {
  const std::string big(1'000'000, 'a');
  // 65,535 bytes and the CR fill 65,536 exactly, so whether the CR belongs to a line end is known
  // only after the next read: a following LF drops it, a following 'Z' keeps it in the item.
  const std::string nearChunk(65'535, 'x');  // the CR is the last byte of the first 64 KiB read
  // A comma or an LF ends an item, and a CR is dropped only when it stands directly before an LF.
  // So ",\r\n,,\r\n" has five ends and gives five empty items. The end of the file closes an item
  // already begun but adds none after a separator: "A," is one item, not two. The strings with a
  // NUL are built with their length, or they would be cut at it.
  return {
      {"empty file", "", {}},
      {"one line", "A\r\n", {"A"}},
      {"comma splits a line", "A,B\r\n", {"A", "B"}},
      {"empty line is an empty item", "\r\n", {""}},
      {"nothing between separators", ",\r\n,,\r\n", {"", "", "", "", ""}},
      {"lines and commas alike", "A,,B\r\n\r\nC\r\n", {"A", "", "B", "", "C"}},
      {"lone LF ends an item", "A\nB\n", {"A", "B"}},
      {"last line without line end", "A\r\nB", {"A", "B"}},
      {"comma then end of file", "A,", {"A"}},
      {"lone CR is kept", "A\rB\r\n", {"A\rB"}},
      {"lone CR at end of file", "A\r", {"A\r"}},
      {"CR before CR LF", "A\r\r\n", {"A\r"}},
      {"blanks and quotes kept", " A , \"B\"\r\n", {" A ", " \"B\""}},
      {"every other byte kept",
       std::string("\x80\xFF\t\x00\x1B", 5) + "\r\n",
       {std::string("\x80\xFF\t\x00\x1B", 5)}},
      {"CR LF across the buffer edge", nearChunk + "\r\nY\r\n", {nearChunk, "Y"}},
      {"lone CR at the buffer edge", nearChunk + "\rZ\r\n", {nearChunk + "\rZ"}},
      {"item of a megabyte", big + ",B\r\n", {big, "B"}},
  };
}

TEST_F(FileStoreTest, ReadsItemsOneAtATimeThenEndsAndFaults) {
  for (const ItemCase& c : itemCases()) {
    SCOPED_TRACE(c.label);
    writeFile("in", c.bytes);
    files_.open(Mode::Input, DataFile::Field, "in", "field file");
    for (const std::string& expected : c.items) {
      // atEnd is asked before each read, so it must look ahead without using up any of the next
      // item.
      ASSERT_FALSE(files_.atEnd(DataFile::Field));
      std::vector<std::string> got = files_.readItems(DataFile::Field, 1);
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].size(), expected.size());
      // Compared as a bool so that a mismatch in the megabyte item does not print both strings;
      // the size check above gives the useful hint.
      EXPECT_TRUE(got[0] == expected);
    }
    EXPECT_TRUE(files_.atEnd(DataFile::Field));
    // A read at the end is a fault, not an empty item, so a caller has to test atEnd first.
    EXPECT_EQ(faultOf([&] { files_.readItems(DataFile::Field, 1); }),
              "cannot read field file \"in\": it ends after 0 of the 1 items of a read");
    files_.close(DataFile::Field);
  }
}

TEST_F(FileStoreTest, ReadTakesItemsAcrossLines) {
  writeFile("in", "A\r\nB,C\nD,E\r\n");
  files_.open(Mode::Input, DataFile::Answer, "in", "answer file");
  EXPECT_EQ(files_.readItems(DataFile::Answer, 3), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_FALSE(files_.atEnd(DataFile::Answer));
  // Only D and E are left after the first read, so this one gets 2 of 3 and faults instead of
  // giving a short list.
  EXPECT_EQ(faultOf([&] { files_.readItems(DataFile::Answer, 3); }),
            "cannot read answer file \"in\": it ends after 2 of the 3 items of a read");
}

TEST_F(FileStoreTest, OutputReplacesAndAppendAddsAfterTheEnd) {
  // Longer than the new content, so a file that was overwritten but not truncated would show a
  // tail.
  writeFile("out", "OLD CONTENT THAT IS LONGER\r\n");
  files_.open(Mode::Output, DataFile::Field, "out");
  files_.writeLine(DataFile::Field, "NEW");
  files_.writeLine(DataFile::Field, "");
  files_.close(DataFile::Field);
  EXPECT_EQ(readFile("out"), "NEW\r\n\r\n");

  writeFile("app", "ONE\r\n");
  files_.open(Mode::Append, DataFile::Answer, "app");
  files_.writeLine(DataFile::Answer, "TWO");
  files_.close(DataFile::Answer);
  files_.open(Mode::Append, DataFile::Answer, "app");
  files_.writeLine(DataFile::Answer, "THREE");
  files_.close(DataFile::Answer);
  EXPECT_EQ(readFile("app"), "ONE\r\nTWO\r\nTHREE\r\n");
}

TEST_F(FileStoreTest, OutputAndAppendCreateAMissingFileUnderTheUmask) {
  // The umask belongs to the whole process, so it is set to a known value for the two creating
  // opens and put back before the first check. With 022 the group and others lose write
  // permission, which gives the 0644 expected below.
  mode_t old = ::umask(022);
  files_.open(Mode::Output, DataFile::Field, "made-by-o");
  files_.open(Mode::Append, DataFile::Answer, "made-by-a");
  files_.writeLine(DataFile::Answer, "X");
  files_.closeAll();
  ::umask(old);
  // Opening for output creates the file by itself, with no line written.
  EXPECT_EQ(readFile("made-by-o"), "");
  EXPECT_EQ(readFile("made-by-a"), "X\r\n");
  struct stat st;
  ASSERT_EQ(::stat("made-by-a", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(FileStoreTest, MissingOrEmptyNamesAreFaults) {
  EXPECT_EQ(faultOf([&] { files_.open(Mode::Input, DataFile::Field, "PETS", "field file"); }),
            "cannot open field file \"PETS\": No such file or directory");
  EXPECT_EQ(faultOf([&] { files_.open(Mode::Input, DataFile::Field, "", "field file"); }),
            "cannot open field file \"\": No such file or directory");
  EXPECT_EQ(faultOf([&] { files_.open(Mode::Output, DataFile::Field, "", "field file"); }),
            "cannot open field file \"\": No such file or directory");
  EXPECT_EQ(faultOf([&] { files_.open(Mode::Append, DataFile::Answer, "", "answer file"); }),
            "cannot open answer file \"\": No such file or directory");
  // Appending creates a missing file but not a missing folder, so this gives the same error as a
  // missing file does for input.
  EXPECT_EQ(faultOf([&] {
              files_.open(Mode::Append, DataFile::Answer, "no-such-folder/x", "answer file");
            }),
            "cannot open answer file \"no-such-folder/x\": No such file or directory");
}

TEST_F(FileStoreTest, OnlyRegularFilesOpenAndNothingBlocks) {
  std::filesystem::create_directory("folder");
  // Nothing holds the other end of this FIFO. A plain blocking open of it would wait for a
  // partner, and the test would hang instead of failing.
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  struct Case {
    std::string name;
    std::string kind;
  };
  const std::vector<Case> cases = {
      {"folder", "a directory"},
      {"fifo", "a FIFO"},
      {"/dev/null", "a character device"},
      // /dev/full is no use for testing a full disk: it is refused here for the same reason.
      {"/dev/full", "a character device"},
  };
  for (const Case& c : cases) {
    // All three modes must refuse with the same words, so the kind of file is told even where the
    // system's own error would differ, as for a directory opened for writing.
    for (Mode mode : {Mode::Input, Mode::Output, Mode::Append}) {
      SCOPED_TRACE(c.name + " " + static_cast<char>(mode));
      EXPECT_EQ(
          faultOf([&] { files_.open(mode, DataFile::Field, c.name, "field file"); }),
          "cannot open field file \"" + c.name + "\": it is " + c.kind + ", not a regular file");
    }
  }
  // A refused open, even for output, must neither remove nor replace what stands under the name.
  EXPECT_TRUE(std::filesystem::is_fifo("fifo"));
  EXPECT_TRUE(std::filesystem::is_directory("folder"));
}

TEST_F(FileStoreTest, DescriptorsAreCloseOnExecAndBlocking) {
  writeFile("in", "A\r\n");
  for (Mode mode : {Mode::Input, Mode::Output, Mode::Append}) {
    SCOPED_TRACE(static_cast<char>(mode));
    files_.open(mode, DataFile::Field, "in");
    std::vector<int> fds = descriptorsOn("in");
    ASSERT_EQ(fds.size(), 1u);
    EXPECT_TRUE(::fcntl(fds[0], F_GETFD) & FD_CLOEXEC);
    // An open that uses O_NONBLOCK to avoid waiting on a FIFO must clear it again before the
    // descriptor is used.
    EXPECT_FALSE(::fcntl(fds[0], F_GETFL) & O_NONBLOCK);
    files_.close(DataFile::Field);
    EXPECT_TRUE(descriptorsOn("in").empty());
  }
}

TEST_F(FileStoreTest, OpeningANumberInUseClosesTheOldFile) {
  writeFile("first", "A\r\n");
  writeFile("second", "B\r\n");
  files_.open(Mode::Input, DataFile::Field, "first");
  // The role is opened again with no close between, so open itself has to release the first
  // descriptor; otherwise each reopening would leak one.
  files_.open(Mode::Input, DataFile::Field, "second");
  EXPECT_TRUE(descriptorsOn("first").empty());
  EXPECT_EQ(files_.readItems(DataFile::Field, 1), std::vector<std::string>{"B"});
}

TEST_F(FileStoreTest, UsingAFileTheWrongWayIsAFault) {
  writeFile("in", "A\r\n");
  files_.open(Mode::Input, DataFile::Field, "in", "field file");
  EXPECT_EQ(faultOf([&] { files_.writeLine(DataFile::Field, "X"); }),
            "cannot write to field file \"in\": it is open for reading");
  files_.open(Mode::Append, DataFile::Answer, "out", "answer file");
  EXPECT_EQ(faultOf([&] { files_.readItems(DataFile::Answer, 1); }),
            "cannot read answer file \"out\": it is open for writing");
  files_.close(DataFile::Answer);
  files_.close(DataFile::Answer);  // harmless
  // Once closed, the role has no label or name to report, so the message falls back to its number:
  // Answer is file 2.
  EXPECT_EQ(faultOf([&] { files_.atEnd(DataFile::Answer); }),
            "cannot read file 2: no file is open as file 2");
  // The refused write has not touched the file that is open for reading.
  EXPECT_EQ(readFile("in"), "A\r\n");
}

TEST_F(FileStoreTest, RemoveDeletesAFileAndFaultsOnAnythingElse) {
  writeFile("gone", "A\r\n");
  files_.remove("gone");
  EXPECT_FALSE(std::filesystem::exists("gone"));
  EXPECT_EQ(faultOf([&] { files_.remove("gone"); }),
            "cannot delete \"gone\": No such file or directory");
  EXPECT_EQ(faultOf([&] { files_.remove(""); }), "cannot delete \"\": No such file or directory");
  std::filesystem::create_directory("folder");
  // The folder is empty, so a general remove, such as std::filesystem::remove, would delete it.
  // Here it has to be refused and still exist afterwards.
  EXPECT_EQ(faultOf([&] { files_.remove("folder"); }), "cannot delete \"folder\": Is a directory");
  EXPECT_TRUE(std::filesystem::is_directory("folder"));
}

TEST_F(FileStoreTest, AFaultCarriesTheErrorNumberOfTheCallThatFailed) {
  writeFile("short", "A\r\n");
  std::filesystem::create_directory("folder");
  struct Case {
    std::string what;
    std::function<void()> run;
    int errorNumber;  // 0: no system call failed
  };
  // The number is 0 where FileStore itself refuses: the folder is turned down for its kind, and
  // the short file is read without error but holds one item of the ten asked for.
  const std::vector<Case> cases = {
      {"a missing file",
       [&] { files_.open(Mode::Input, DataFile::Field, "MISSING", "field file"); }, ENOENT},
      {"an empty name deleted", [&] { files_.remove(""); }, ENOENT},
      {"a folder deleted", [&] { files_.remove("folder"); }, EISDIR},
      {"a folder opened",
       [&] { files_.open(Mode::Input, DataFile::Field, "folder", "field file"); }, 0},
      {"a field file too short",
       [&] {
         files_.open(Mode::Input, DataFile::Field, "short", "field file");
         files_.readItems(DataFile::Field, 10);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.run();
      ADD_FAILURE() << "no fault";
    } catch (const Fault& fault) {
      EXPECT_EQ(fault.errorNumber(), c.errorNumber) << fault.what();
      // notFound must be true for ENOENT and false for the other numbers here, so a caller can
      // tell a missing file from other faults.
      EXPECT_EQ(fault.notFound(), c.errorNumber == ENOENT);
    }
  }
}

// In a child with a file-size limit of 110 bytes, writes 20-byte lines until the write fails,
// then one short line that still fits. Returns 0 when all went as expected.
int writeUntilTooLarge(Mode mode) {
  // By default SIGXFSZ kills the process when a write passes the limit. With a handler that does
  // nothing, the write fails with EFBIG and FileStore can report it.
  struct sigaction quiet = {};
  quiet.sa_handler = [](int) {};
  ::sigaction(SIGXFSZ, &quiet, nullptr);
  struct rlimit limit = {110, 110};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
  FileStore files;
  files.open(mode, DataFile::Answer, "limited", "answer file");
  // For output, five lines make 100 bytes and the sixth would need 120; for append, the 20 bytes
  // already there leave room for four. Ten tries are therefore enough to reach the limit in both
  // modes.
  for (int i = 0; i < 10; ++i) {
    try {
      files.writeLine(DataFile::Answer,
                      "LINE " + std::to_string(10 + i) + " OF A FILE.");  // 18 bytes + CR LF
    } catch (const Fault& fault) {
      if (fault.errorNumber() != EFBIG ||
          std::string(fault.what()) != "cannot write to answer file \"limited\": File too large") {
        return 11;
      }
      // Proves that the broken line was taken back: from 100 bytes this line ends at 104, under
      // the limit of 110. Had the ten bytes that still fitted been left behind, there would be no
      // room for it.
      files.writeLine(DataFile::Answer, "OK");
      return 0;
    }
  }
  return 12;
}

TEST_F(FileStoreTest, AFailedWriteLeavesOnlyWholeLines) {
  for (Mode mode : {Mode::Output, Mode::Append}) {
    SCOPED_TRACE(static_cast<char>(mode));
    writeFile("limited", "LINE 00 OF A FILE.\r\n");
    // A lowered hard limit cannot be raised again without privilege, so setting it in the test
    // process would hamper every later test.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Nothing may leave the child but its exit status, not even a fault.
      int result = 13;
      try {
        // Should a fault escape, for instance from the open or from the closing "OK" line, result
        // stays 13. The codes 10, 11 and 12 stand for a limit that was not set, a wrong fault and
        // no fault at all.
        result = writeUntilTooLarge(mode);
      } catch (...) {
      }
      ::_exit(result);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // False when a signal ended the child, as SIGXFSZ would without the handler; the exit status
    // has no meaning then.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string expected = mode == Mode::Append ? "LINE 00 OF A FILE.\r\n" : "";
    // Adds a line while a whole one still fits under 110 bytes: numbers 10 to 14 for output, 10 to
    // 13 after the old line for append. Both stop at 100 bytes, and "OK" brings them to 104.
    for (int i = 10; expected.size() + 20 <= 110; ++i) {
      expected += "LINE " + std::to_string(i) + " OF A FILE.\r\n";
    }
    expected += "OK\r\n";
    EXPECT_EQ(readFile("limited"), expected);
  }
}

}  // namespace
}  // namespace quill
