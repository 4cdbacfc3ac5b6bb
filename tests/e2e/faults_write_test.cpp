// Writes that fail in the installed construct and answer programs, run under a file-size limit
// (ulimit -f 1: 512 bytes): the failing write goes to the trap and starts `error`, and the file
// then holds every line written before it, whole, and nothing of the line that failed, whether
// the limit falls inside that line or right where it begins.
#include <gtest/gtest.h>

#include <string>

#include "fault_helpers.h"
#include "steps.h"
#include "tmux_session.h"

namespace quill::e2e {
namespace {

constexpr int kLimit = 512;  // ulimit -f 1

// Where the limit falls in the line whose write fails.
struct LimitCase {
  const char* name;
  int spare;  // bytes of that line that still fit under the limit
};

const LimitCase kLimitCases[] = {{"InsideTheLine", 16}, {"WhereTheLineBegins", 0}};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class AnswerWriteLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(AnswerWriteLimitTest, KeepsEveryEarlierRecordAndNoPartOfTheFailedOne) {
  const Ten first = {"ANN", "ROME", "31", "CAT", "", "RED", "RICE", "GOLF", "", "OK"};
  const Ten failed = {"BOB", "BERN", "40", "DOG", "", "GREY", "BREAD", "POLO", "", "NO"};
  const std::string firstLine = recordLine(first);
  // One record line already in the file, sized so that `first` fits and `failed` does not.
  const int prefillSize = kLimit - static_cast<int>(firstLine.size()) - GetParam().spare;
  const std::string prefill = std::string(prefillSize - 11, 'X') + ",,,,,,,,,\r\n";

  Wrapper limited = Wrapper::withFileLimit("QXSTART", 1);
  TmuxSession session{limited.script()};
  putFile(session.workDir() / "PETS", kFieldFileBytes);
  putFile(session.workDir() / "ANS", prefill);
  ASSERT_TRUE(session.waitForRow(9, "NAME OF FIELD FILE?"));
  session.sendText("PETS\rANS\r ");
  ASSERT_NO_FATAL_FAILURE(expectRecordScreen(session));
  session.sendText(recordKeys(first));
  // The record screen is on show before the record is taken as well as after it, so what tells
  // that the first record was taken is the file itself.
  ASSERT_TRUE(
      session.waitUntil([&] { return slurp(session.workDir() / "ANS") == prefill + firstLine; },
                        "the first record in the answer file"));
  ASSERT_NO_FATAL_FAILURE(expectRecordScreen(session));
  session.sendText(recordKeys(failed));

  ASSERT_NO_FATAL_FAILURE(expectErrorStarted(session));
  EXPECT_EQ(slurp(session.workDir() / "ANS"), prefill + firstLine);
}

INSTANTIATE_TEST_SUITE_P(Limits, AnswerWriteLimitTest, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ConstructWriteLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ConstructWriteLimitTest, KeepsTheNamesWrittenBeforeAndNoPartOfTheFailedOne) {
  // Names 1 and 2 fill the file up to `spare` bytes below the limit; name 3 does not fit.
  const int spare = GetParam().spare;
  const std::string name1((kLimit - spare) / 2 - 2, 'A');
  const std::string name2(kLimit - spare - static_cast<int>(name1.size()) - 4, 'B');
  const std::string name3(spare + 4, 'C');

  Wrapper limited = Wrapper::withFileLimit("QXCON", 1);
  TmuxSession session{limited.script()};
  ASSERT_TRUE(session.waitForRow(7, "WOULD YOU LIKE TO CONTINUE (Y/N (CAPS ONLY))?"));
  session.typeLine("Y");
  ASSERT_TRUE(session.waitForRow(5, "WHAT IS THE FILENAME YOU WOULD LIKE TO SAVE THE FILE UNDER?"));
  session.sendText("NEW\r" + name1 + "\r" + name2 + "\r");
  ASSERT_TRUE(session.waitFor("FIELD #3?"));
  const std::string twoLines = name1 + "\r\n" + name2 + "\r\n";
  ASSERT_EQ(slurp(session.workDir() / "NEW"), twoLines);
  session.sendText(name3 + "\r");

  ASSERT_NO_FATAL_FAILURE(expectErrorStarted(session));
  EXPECT_EQ(slurp(session.workDir() / "NEW"), twoLines);
}

INSTANTIATE_TEST_SUITE_P(Limits, ConstructWriteLimitTest, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quill::e2e
