// Memory that runs out under an address-space limit (ulimit -v) is a fault like any other: a field
// file or an answer file of one 2 GB item of NUL bytes (sparse, so it costs no disk) starts
// `error` from the trap, and the terminal is left as it was found.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fault_helpers.h"
#include "steps.h"
#include "tmux_session.h"

namespace quill::e2e {
namespace {

namespace fs = std::filesystem;

// Enough for a program's start and its screens, far too little for the item: the reader's
// buffer for it cannot grow past a few tens of megabytes, well below the bound on an item.
constexpr long kLimitKilobytes = 60 * 1024;

void putNulItem(const fs::path& path) {
  putFile(path, "");
  fs::resize_file(path, std::uintmax_t{2} << 30);
}

TEST(OutOfMemory, AFieldFileOfOneHugeItemStartsErrorFromTheAnswerProgramsTrap) {
  Wrapper limited = Wrapper::withAddressSpaceLimit("QXSTART", kLimitKilobytes);
  TmuxSession session{limited.script()};
  putNulItem(session.workDir() / "NULF");
  ASSERT_TRUE(session.waitForRow(9, "NAME OF FIELD FILE?"));
  session.typeLine("NULF");
  ASSERT_NO_FATAL_FAILURE(expectErrorStarted(session));
  EXPECT_FALSE(session.alternateOn());
}

TEST(OutOfMemory, AnAnswerFileOfOneHugeItemIsAFaultOfTheFindProgramsTrap) {
  // No `error` to start: the message names the fault, so it is seen to be the memory.
  Wrapper limited = Wrapper::withAddressSpaceLimit("QXFIND", kLimitKilobytes, false);
  TmuxSession session{limited.script()};
  putFile(session.workDir() / "PETS", kFieldFileBytes);
  putNulItem(session.workDir() / "NULF");
  ASSERT_TRUE(session.waitForRow(9, "NAME OF FIELD FILE?"));
  session.sendText("PETS\rNULF\r");
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.exitStatus(), 1);
  const std::string transcript = session.transcript();
  EXPECT_NE(transcript.find("QXFIND: cannot start ERROR: not found; the fault was: out of memory"),
            std::string::npos)
      << transcript;
  EXPECT_FALSE(session.alternateOn());
}

}  // namespace
}  // namespace quill::e2e
