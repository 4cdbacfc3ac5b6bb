// Odd names typed into the installed programs: a FIFO (with a writer that never writes, so a
// blocking open or read would hang), /dev/zero (a read that never ends), /dev/full (a write that
// always fails) and a directory. Each is a fault at once: `error` starts, or QXFIND, whose trap
// is not armed at its first question, ends with a message naming the file and the reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fault_helpers.h"
#include "screens.h"
#include "steps.h"
#include "tmux_session.h"

namespace quill::e2e {
namespace {

namespace fs = std::filesystem;

struct OddNameCase {
  const char* label;
  const char* program;
  const char* before;  // typed ahead of the name: the earlier replies
  const char* name;
  const char* message;  // for QXFIND's first question: the message it ends with; else nullptr
};

const OddNameCase kCases[] = {
    {"ConstructFifo", "QXCON", "Y\r", "FIFO", nullptr},
    {"ConstructDevFull", "QXCON", "Y\r", "/dev/full", nullptr},
    {"ConstructDirectory", "QXCON", "Y\r", "..", nullptr},
    {"AnswerFieldFileFifo", "QXSTART", "", "FIFO", nullptr},
    {"AnswerFieldFileDevZero", "QXSTART", "", "/dev/zero", nullptr},
    {"AnswerFieldFileDirectory", "QXSTART", "", ".", nullptr},
    {"AnswerAnswerFileFifo", "QXSTART", "PETS\r", "FIFO", nullptr},
    {"AnswerAnswerFileDevFull", "QXSTART", "PETS\r", "/dev/full", nullptr},
    {"FindFieldFileFifo", "QXFIND", "", "FIFO",
     "QXFIND: cannot open field file \"FIFO\": it is a FIFO, not a regular file"},
    {"FindFieldFileDevZero", "QXFIND", "", "/dev/zero",
     "QXFIND: cannot open field file \"/dev/zero\": it is a character device, not a regular file"},
    {"FindAnswerFileFifo", "QXFIND", "PETS\r", "FIFO", nullptr},
    {"FindAnswerFileDevZero", "QXFIND", "PETS\r", "/dev/zero", nullptr},
};

void PrintTo(const OddNameCase& c, std::ostream* out) { *out << c.label; }

class OddNameTest : public ::testing::TestWithParam<OddNameCase> {
 protected:
  void TearDown() override {
    if (writer_ >= 0) ::close(writer_);
  }
  int writer_ = -1;
};

TEST_P(OddNameTest, IsAFaultAtOnceAndNothingBlocks) {
  const OddNameCase& c = GetParam();
  TmuxSession session{installed(c.program)};
  putFile(session.workDir() / "PETS", kFieldFileBytes);
  const fs::path fifo = session.workDir() / "FIFO";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A writer that never writes: a read of the FIFO would wait for it forever.
  writer_ = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer_, 0);

  if (std::string(c.program) == "QXCON") {
    ASSERT_TRUE(session.waitForRow(7, "WOULD YOU LIKE TO CONTINUE (Y/N (CAPS ONLY))?"));
  } else {
    ASSERT_TRUE(session.waitForRow(9, "NAME OF FIELD FILE?"));
  }
  session.sendText(std::string(c.before) + c.name + "\r");

  ASSERT_TRUE(session.waitForExit());
  const std::string transcript = session.transcript();
  if (c.message != nullptr) {
    EXPECT_EQ(session.exitStatus(), 1);
    // A message longer than a row wraps onto the next one.
    std::string joined = transcript;
    std::erase(joined, '\n');
    EXPECT_NE(joined.find(c.message), std::string::npos) << transcript;
  } else {
    EXPECT_EQ(session.exitStatus(), 0) << "the fake error ends with 0";
    EXPECT_NE(transcript.find("FAKE ERROR RAN"), std::string::npos) << transcript;
  }
  EXPECT_FALSE(session.alternateOn());
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo) << "the FIFO is left as it was";
}

INSTANTIATE_TEST_SUITE_P(Names, OddNameTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(OddNameDeleteTest, TheMenuDeletesAFifoWithoutOpeningIt) {
  TmuxSession session{installed("QX2")};
  const fs::path fifo = session.workDir() / "FIFO";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_NO_FATAL_FAILURE(expectOptionsScreen(session));
  session.sendKeys("D");
  ASSERT_TRUE(session.waitFor(" FILENAME:"));
  session.typeLine("FIFO");
  ASSERT_NO_FATAL_FAILURE(expectOptionsScreen(session));
  EXPECT_FALSE(fs::exists(fs::symlink_status(fifo)));
  EXPECT_EQ(session.bellCount(), 0);
}

}  // namespace
}  // namespace quill::e2e
