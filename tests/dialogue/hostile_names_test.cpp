// Odd typed file names at every place a program opens or deletes a file: a directory, "..", a
// FIFO (with and without a writer), devices (/dev/null, /dev/zero, /dev/full), a broken link, and
// names with blanks, quotes, a leading dash or a ".." part. Each one opens as a regular file
// would, or is a fault whose message names the file and says why; nothing blocks, and nothing
// reads forever.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "answer.h"
#include "base/fault.h"
#include "construct.h"
#include "fault_checks.h"
#include "find.h"
#include "harness.h"
#include "menu.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using test::Harness;
using test::readFile;
using test::writeFile;

const std::string kFieldFile =
    "NAME\r\nTOWN\r\nAGE\r\nPET\r\n\r\nHAIR\r\nFOOD\r\nSPORT\r\nCAR\r\nNOTE\r\n";
const std::string kRecordLine = "ANN,ROME,31,CAT,,RED,RICE,GOLF,,OK\r\n";
const std::string kRecordKeys = "ANN\rROME\r31\rCAT\r\rRED\rRICE\rGOLF\r\rOK\rN\r";

// An odd name, how to make it in the folder, and what a program that opens it meets.
struct OddName {
  const char* label;
  std::string name;
  enum Kind { Regular, Directory, Fifo, FifoWithWriter, Device, BrokenLink } kind;
  // For a fault: a part of its message; empty when the name opens as a regular file does.
  std::string readFault;   // opened for reading
  std::string writeFault;  // opened for writing or appending
};

const OddName kNames[] = {
    {"Directory", "DIR", OddName::Directory, "\"DIR\": it is a directory, not a regular file",
     "\"DIR\": it is a directory, not a regular file"},
    {"DotDot", "..", OddName::Directory, "\"..\": it is a directory, not a regular file",
     "\"..\": it is a directory, not a regular file"},
    {"Fifo", "FIFO", OddName::Fifo, "\"FIFO\": it is a FIFO, not a regular file",
     "\"FIFO\": it is a FIFO, not a regular file"},
    {"FifoWithAWriter", "FIFO", OddName::FifoWithWriter,
     "\"FIFO\": it is a FIFO, not a regular file", "\"FIFO\": it is a FIFO, not a regular file"},
    {"DevNull", "/dev/null", OddName::Device, "it is a character device, not a regular file",
     "it is a character device, not a regular file"},
    {"DevZero", "/dev/zero", OddName::Device, "it is a character device, not a regular file",
     "it is a character device, not a regular file"},
    {"DevFull", "/dev/full", OddName::Device, "it is a character device, not a regular file",
     "it is a character device, not a regular file"},
    // A broken link reads as a missing file; writing through it creates the file it names.
    {"BrokenLink", "BROKEN", OddName::BrokenLink, "\"BROKEN\": No such file or directory", ""},
    {"Blanks", " MY  PETS ", OddName::Regular, "", ""},
    {"Quotes", "PET'S \"BEST\"", OddName::Regular, "", ""},
    {"LeadingDash", "-PETS", OddName::Regular, "", ""},
    {"DotDotPart", "../FOLDER/./ODD", OddName::Regular, "", ""},
};

void PrintTo(const OddName& odd, std::ostream* out) { *out << odd.label; }

// The folder of one case: the odd name made as its kind says (a regular one holding `content`),
// inside a folder named FOLDER so that "../FOLDER/" leads back into it.
class OddNameTest : public ::testing::TestWithParam<OddName> {
 protected:
  void SetUp() override {
    fs::create_directory("FOLDER");
    fs::current_path("FOLDER");
  }
  void TearDown() override {
    if (writer_ >= 0) ::close(writer_);
    fs::current_path(h_.dir.path());
  }

  // Makes the name; a regular one holds `content` when it is given.
  void make(const std::optional<std::string>& content) {
    const OddName& odd = GetParam();
    switch (odd.kind) {
      case OddName::Directory:
        if (odd.name == "DIR") fs::create_directory("DIR");
        break;
      case OddName::Fifo:
      case OddName::FifoWithWriter:
        ASSERT_EQ(::mkfifo("FIFO", 0600), 0);
        // O_RDWR does not wait for a reader: the FIFO then has a writer that never writes, so
        // a read of it would wait forever.
        if (odd.kind == OddName::FifoWithWriter) writer_ = ::open("FIFO", O_RDWR | O_CLOEXEC);
        break;
      case OddName::BrokenLink:
        fs::create_symlink("NOWHERE", "BROKEN");
        break;
      case OddName::Regular:
        if (content) writeFile(odd.name, *content);
        break;
      case OddName::Device:
        break;
    }
  }

  Harness h_;
  int writer_ = -1;
};

void expectError(const Next& next, const std::string& part) {
  test::expectErrorHandOver(next, "error", part);
}

// The file that a write through the name lands in.
fs::path writtenFile(const OddName& odd) {
  return odd.kind == OddName::BrokenLink ? "NOWHERE" : odd.name;
}

TEST_P(OddNameTest, AsTheFieldFileThatConstructWrites) {
  const OddName& odd = GetParam();
  make(std::nullopt);
  h_.terminal.type("Y\r" + odd.name + "\r");
  for (const char* name :
       {"NAME", "TOWN", "AGE", "PET", "", "HAIR", "FOOD", "SPORT", "CAR", "NOTE"}) {
    h_.terminal.type(std::string(name) + "\r");
  }
  h_.terminal.type(" ");
  const Next next = runConstruct(h_.console, h_.files);
  if (!odd.writeFault.empty()) {
    expectError(next, odd.writeFault);
    return;
  }
  EXPECT_EQ(next.program, "QX2");
  EXPECT_EQ(readFile(writtenFile(odd)), kFieldFile);
}

TEST_P(OddNameTest, AsTheFieldFileThatAnswerReads) {
  const OddName& odd = GetParam();
  make(kFieldFile);
  h_.terminal.type(odd.name + "\rANS\r " + kRecordKeys + "DONE\r");
  const Next next = runAnswer(h_.console, h_.files);
  if (!odd.readFault.empty()) {
    expectError(next, odd.readFault);
    EXPECT_FALSE(fs::exists("ANS")) << "the answer file is not yet asked for";
    return;
  }
  EXPECT_EQ(next.program, "QX2");
  EXPECT_EQ(readFile("ANS"), kRecordLine);
}

TEST_P(OddNameTest, AsTheAnswerFileThatAnswerAppendsTo) {
  const OddName& odd = GetParam();
  make(kRecordLine);
  writeFile("PETS", kFieldFile);
  h_.terminal.type("PETS\r" + odd.name + "\r " + kRecordKeys + "DONE\r");
  const Next next = runAnswer(h_.console, h_.files);
  if (!odd.writeFault.empty()) {
    expectError(next, odd.writeFault);
    return;
  }
  EXPECT_EQ(next.program, "QX2");
  const std::string before = odd.kind == OddName::Regular ? kRecordLine : "";
  EXPECT_EQ(readFile(writtenFile(odd)), before + kRecordLine);
}

TEST_P(OddNameTest, AsTheFieldFileThatFindReads) {
  // The trap is not armed yet: the fault leaves the dialogue, and the program ends with it.
  const OddName& odd = GetParam();
  make(kFieldFile);
  writeFile("ANS", kRecordLine);
  h_.terminal.type(odd.name + "\rANS\r M\r");
  if (!odd.readFault.empty()) {
    try {
      runFind(h_.console, h_.files, h_.printer);
      ADD_FAILURE() << "no fault";
    } catch (const Fault& fault) {
      EXPECT_NE(std::string(fault.what()).find(odd.readFault), std::string::npos) << fault.what();
    }
    return;
  }
  EXPECT_EQ(runFind(h_.console, h_.files, h_.printer).program, "QX2");
}

TEST_P(OddNameTest, AsTheAnswerFileThatFindReads) {
  const OddName& odd = GetParam();
  make(kRecordLine);
  writeFile("PETS", kFieldFile);
  h_.terminal.type("PETS\r" + odd.name + "\r M\r");
  const Next next = runFind(h_.console, h_.files, h_.printer);
  if (!odd.readFault.empty()) {
    EXPECT_EQ(next.program, "ERROR");
    ASSERT_TRUE(next.fault.has_value());
    EXPECT_NE(next.fault->find(odd.readFault), std::string::npos) << *next.fault;
    return;
  }
  EXPECT_EQ(next.program, "QX2");
}

INSTANTIATE_TEST_SUITE_P(Names, OddNameTest, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.label); });

// The menu's delete, for every odd name but the devices: the tests may run as root, which could
// remove them.
class OddDeleteTest : public OddNameTest {};

TEST_P(OddDeleteTest, AsTheNameThatTheMenuDeletes) {
  const OddName& odd = GetParam();
  make(kFieldFile);
  h_.terminal.type("D" + odd.name + "\r");
  EXPECT_THROW(runMenu(h_.console, h_.files), SessionEnded) << "the script ends at a prompt";
  const bool deletable = odd.kind != OddName::Directory;
  if (deletable) {
    // Removed, whatever it was (the link itself for a link); the options screen is drawn again.
    EXPECT_FALSE(fs::exists(fs::symlink_status(odd.name)));
    EXPECT_EQ(h_.terminal.bells(), 0);
    EXPECT_EQ(test::rowText(h_.screen(), 11).find("FILENAME"), std::string::npos);
  } else {
    EXPECT_TRUE(fs::exists(odd.name));
    EXPECT_EQ(h_.terminal.bells(), 1) << "the fault rings the bell and asks again";
    EXPECT_NE(test::rowText(h_.screen(), 11).find(" FILENAME:"), std::string::npos);
  }
}

std::vector<OddName> namesButDevices() {
  std::vector<OddName> names;
  for (const OddName& odd : kNames) {
    if (odd.kind != OddName::Device) names.push_back(odd);
  }
  return names;
}

INSTANTIATE_TEST_SUITE_P(Names, OddDeleteTest, ::testing::ValuesIn(namesButDevices()),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace quill
