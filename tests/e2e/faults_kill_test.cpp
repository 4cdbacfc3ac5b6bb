// The answer program killed outright (SIGKILL, which nothing can catch): the answer file keeps
// every record finished before the kill, each a whole line, and nothing of the record on the
// screen; killed at random moments while typed-ahead records pour in, it holds whole lines only.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "fault_helpers.h"
#include "steps.h"
#include "tmux_session.h"

namespace quill::e2e {
namespace {

// Record n's answers: each names its record and field, so that a line out of place shows.
Ten recordNumber(int n) {
  Ten answers;
  for (int field = 1; field <= 10; ++field) {
    answers[field - 1] = "R" + std::to_string(n) + "F" + std::to_string(field);
  }
  answers[4] = "";  // an empty answer too
  return answers;
}

// The answer file after records 1 to n.
std::string firstRecords(int n) {
  std::string bytes;
  for (int i = 1; i <= n; ++i) bytes += recordLine(recordNumber(i));
  return bytes;
}

// QXSTART started directly, past its start-up screen, on its first record screen.
void startAnswerProgram(TmuxSession& session) {
  putFile(session.workDir() / "PETS", kFieldFileBytes);
  ASSERT_TRUE(session.waitForRow(9, "NAME OF FIELD FILE?"));
  session.typeLine("PETS");
  ASSERT_TRUE(session.waitForRow(10, "NAME OF ANSWER FILE?"));
  session.typeLine("ANS");
  ASSERT_TRUE(session.waitForRow(22, std::string(59, ' ') + "PRESS A KEY"));
  session.sendKeys("Space");
  ASSERT_NO_FATAL_FAILURE(expectRecordScreen(session));
}

class KillAfterRecordsTest : public ::testing::TestWithParam<int> {};

TEST_P(KillAfterRecordsTest, LeavesExactlyTheFinishedRecords) {
  const int n = GetParam();
  TmuxSession session{installed("QXSTART")};
  ASSERT_NO_FATAL_FAILURE(startAnswerProgram(session));

  // n records typed ahead, then three answers of the next one, which is still on the screen.
  std::string keys;
  for (int i = 1; i <= n; ++i) keys += recordKeys(recordNumber(i));
  keys += "NEXT1\rNEXT2\rNEXT3\r";
  session.sendText(keys);
  ASSERT_TRUE(session.waitForRow(9, "? NEXT3"));
  ASSERT_TRUE(session.waitForRow(10, "4.PET>"));
  ASSERT_EQ(slurp(session.workDir() / "ANS"), firstRecords(n));

  ASSERT_EQ(::kill(session.panePid(), SIGKILL), 0);
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.exitSignal(), SIGKILL);
  EXPECT_EQ(slurp(session.workDir() / "ANS"), firstRecords(n))
      << "every finished record, whole, and nothing of the one on the screen";
}

INSTANTIATE_TEST_SUITE_P(Records, KillAfterRecordsTest, ::testing::Values(1, 5, 50));

// Killed while records are still being written: whatever moment the kill hits, the file is the
// first m records for some m, each line whole.
class KillWhileWritingTest : public ::testing::TestWithParam<int> {};

TEST_P(KillWhileWritingTest, LeavesWholeLinesOnly) {
  const int killAt = GetParam();  // the kill comes once the file holds this many lines
  constexpr int kTyped = 60;
  TmuxSession session{installed("QXSTART")};
  ASSERT_NO_FATAL_FAILURE(startAnswerProgram(session));

  std::string keys;
  for (int i = 1; i <= kTyped; ++i) keys += recordKeys(recordNumber(i));
  session.sendText(keys);
  const auto path = session.workDir() / "ANS";
  ASSERT_TRUE(pollUntil([&] { return lineCount(slurp(path)) >= killAt; }));
  ASSERT_EQ(::kill(session.panePid(), SIGKILL), 0);
  ASSERT_TRUE(session.waitForExit());

  const std::string bytes = slurp(path);
  const int lines = lineCount(bytes);
  EXPECT_GE(lines, killAt);
  EXPECT_EQ(bytes, firstRecords(lines)) << "a partial or damaged line after " << lines;
}

INSTANTIATE_TEST_SUITE_P(Moments, KillWhileWritingTest, ::testing::Values(3, 17, 40));

}  // namespace
}  // namespace quill::e2e
