// Hostile typing at the installed programs in a real terminal: a paste of 100 KB into an item
// input and a line input, every control key and the arrow, editing and function keys in each
// kind of input and at key waits, a resize in the middle of a line input, and terminals of
// 80 x 24 and 60 x 20 (the notice) and back to 80 x 25 in each program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fault_helpers.h"
#include "screens.h"
#include "steps.h"
#include "tmux_session.h"

namespace quill::e2e {
namespace {

namespace fs = std::filesystem;

// Every control key that is no editing key: not Enter (C-m, C-j), Backspace (C-h), ESC (C-[)
// or Ctrl-C, which ends the program.
const std::vector<std::string> kControlKeys = {"C-@", "C-a", "C-b",  "C-d", "C-e", "C-f", "C-g",
                                               "Tab", "C-k", "C-l",  "C-n", "C-o", "C-p", "C-q",
                                               "C-r", "C-s", "C-t",  "C-u", "C-v", "C-w", "C-x",
                                               "C-y", "C-z", "C-\\", "C-]", "C-^", "C-_"};

// Arrows, editing and function keys.
const std::vector<std::string> kNamedKeys = {
    "Up", "Down", "Left", "Right", "Home", "End", "PPage", "NPage", "IC",
    "DC", "F1",   "F2",   "F3",    "F4",   "F5",  "F6",    "F7",    "F8",
    "F9", "F10",  "F11",  "F12",   "BTab", "M-x", "C-Up",  "S-F5"};

void sendAll(TmuxSession& session, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) session.sendKeys(key);
}

// QXSTART started directly, on its first record screen, with PETS as its field file.
void firstRecordScreen(TmuxSession& session) {
  putFile(session.workDir() / "PETS", kFieldFileBytes);
  ASSERT_TRUE(session.waitForRow(9, "NAME OF FIELD FILE?"));
  session.sendText("PETS\rANS\r");
  ASSERT_TRUE(session.waitForRow(22, std::string(59, ' ') + "PRESS A KEY"));
}

// What is typed in the menu's delete input: the cells from column 15 to 28 of row 11, right of
// " FILENAME:", trailing blanks removed ("<no label>" when the label is not there).
std::string deleteInput(const TmuxSession& session) {
  const Cells cells = session.captureCells();
  if (cells.text(11, 4, 11) != "▄ FILENAME:") return "<no label>";
  std::string typed = cells.text(11, 15, 14);
  while (typed.ends_with(' ')) typed.pop_back();
  return typed;
}

::testing::AssertionResult waitForDeleteInput(const TmuxSession& session,
                                              const std::string& typed) {
  return session.waitUntil([&] { return deleteInput(session) == typed; },
                           "the delete input to hold \"" + typed + "\"");
}

TEST(TypedInputTest, APasteOf100KBIsOneAnswerWrittenWhole) {
  TmuxSession session{installed("QXSTART")};
  ASSERT_NO_FATAL_FAILURE(firstRecordScreen(session));
  session.sendKeys("Space");
  ASSERT_NO_FATAL_FAILURE(expectRecordScreen(session));
  const std::string answer = std::string(100 * 1024 - 3, 'p') + "END";
  ScratchDir scratch;
  putFile(scratch.path() / "paste", answer);
  session.pasteFile(scratch.path() / "paste");
  session.sendText(std::string("\r") + std::string(9, '\r'));
  ASSERT_TRUE(session.waitFor("WOULD YOU LIKE TO CHANGE AN ENTRY (Y/N CAPS ONLY)?", 30s));
  session.typeLine("N");
  ASSERT_TRUE(pollUntil([&] { return lineCount(slurp(session.workDir() / "ANS")) == 1; }));
  EXPECT_EQ(slurp(session.workDir() / "ANS"), answer + ",,,,,,,,,\r\n");
}

TEST(TypedInputTest, APasteOf100KBAsANameToDeleteFaultsAndTheMenuGoesOn) {
  TmuxSession session{installed("QX2")};
  putFile(session.workDir() / "PETS", kFieldFileBytes);
  ASSERT_NO_FATAL_FAILURE(expectOptionsScreen(session));
  session.sendKeys("D");
  ASSERT_TRUE(session.waitFor(" FILENAME:"));
  ScratchDir scratch;
  putFile(scratch.path() / "paste", std::string(100 * 1024, 'n') + "\r");
  session.pasteFile(scratch.path() / "paste");
  // Too long a name for the file system: the bell, and the name is asked for again.
  ASSERT_TRUE(session.waitUntil([&] { return session.bellCount() >= 1; }, "the bell", 30s));
  ASSERT_TRUE(waitForDeleteInput(session, ""));
  session.typeLine("PETS");
  ASSERT_NO_FATAL_FAILURE(expectOptionsScreen(session));
  EXPECT_FALSE(fs::exists(session.workDir() / "PETS"));
}

TEST(TypedInputTest, ControlAndNamedKeysInAnItemInputAreDropped) {
  TmuxSession session{installed("QXSTART")};
  ASSERT_NO_FATAL_FAILURE(firstRecordScreen(session));
  session.sendKeys("C-a");  // a key wait takes any key
  ASSERT_NO_FATAL_FAILURE(expectRecordScreen(session));
  session.sendText("A");
  sendAll(session, kControlKeys);
  session.sendText("B");
  sendAll(session, kNamedKeys);
  session.sendText("CX");
  session.sendKeys("C-h");  // Backspace
  session.sendText("D");
  session.sendKeys("BSpace");  // DEL, Backspace too
  session.sendText("D");
  session.sendKeys("Enter");
  ASSERT_TRUE(session.waitForRow(5, "? ABCD"));
  session.sendText(std::string(9, '\r') + "N\r");
  ASSERT_TRUE(pollUntil([&] { return lineCount(slurp(session.workDir() / "ANS")) == 1; }));
  EXPECT_EQ(slurp(session.workDir() / "ANS"), "ABCD,,,,,,,,,\r\n");
  EXPECT_FALSE(session.paneDead());
}

TEST(TypedInputTest, ControlAndNamedKeysInALineInputAreDropped) {
  TmuxSession session{installed("QX2")};
  putFile(session.workDir() / "PETS", kFieldFileBytes);
  ASSERT_NO_FATAL_FAILURE(startDeleting(session, "PE"));
  sendAll(session, kControlKeys);
  sendAll(session, kNamedKeys);
  session.sendText("TS");
  ASSERT_TRUE(waitForDeleteInput(session, "PETS"));
  session.sendKeys("Enter");
  ASSERT_NO_FATAL_FAILURE(expectOptionsScreen(session));
  EXPECT_FALSE(fs::exists(session.workDir() / "PETS"));
  EXPECT_EQ(session.bellCount(), 0);
}

TEST(TypedInputTest, EveryControlAndNamedKeyAtTheMenuRingsAndNeverEndsIt) {
  TmuxSession session{installed("QX2")};
  ASSERT_NO_FATAL_FAILURE(expectOptionsScreen(session));
  for (const auto* keys : {&kControlKeys, &kNamedKeys}) {
    for (const std::string& key : *keys) {
      const int bells = session.bellCount();
      session.sendKeys(key);
      ASSERT_TRUE(
          session.waitUntil([&] { return session.bellCount() > bells; }, "a bell for " + key));
    }
  }
  ASSERT_TRUE(session.waitFor("INVALID COMMAND"));
  EXPECT_FALSE(session.paneDead());
  session.sendKeys("Escape");
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.exitStatus(), 0);
}

TEST(TypedInputTest, NamedKeysAtKeyWaitsGoOn) {
  // The construct program's final message: a function key returns to the menu like any key.
  TmuxSession session{installed("QX2")};
  ASSERT_NO_FATAL_FAILURE(expectOptionsScreen(session));
  session.sendKeys("C");
  ASSERT_NO_FATAL_FAILURE(constructToTheFinalMessage(session, "NEW", kFields));
  session.sendKeys("F1");
  ASSERT_NO_FATAL_FAILURE(expectOptionsScreen(session));
  EXPECT_EQ(slurp(session.workDir() / "NEW"), kFieldFileBytes);
}

TEST(TypedInputTest, AResizeInTheMiddleOfALineInputKeepsWhatWasTyped) {
  TmuxSession session{installed("QX2")};
  putFile(session.workDir() / "PETS", kFieldFileBytes);
  ASSERT_NO_FATAL_FAILURE(startDeleting(session, "PE"));
  ASSERT_TRUE(waitForDeleteInput(session, "PE"));
  // Larger: the screen at the top left, the typing at its place.
  session.resize(100, 30);
  ASSERT_TRUE(session.waitUntil([&] { return session.capture().size() == 30; }, "30 rows"));
  ASSERT_TRUE(waitForDeleteInput(session, "PE"));
  session.sendText("TS");
  ASSERT_TRUE(waitForDeleteInput(session, "PETS"));
  // Too small: the notice; a key typed meanwhile is dropped with the bell, and the typing goes
  // on where it was once the terminal is large enough again.
  session.resize(60, 20);
  ASSERT_TRUE(
      session.waitForRow(1, "Quillorant needs a terminal of 80 x 25; this one is 60 x 20."));
  const int bells = session.bellCount();
  session.sendText("F");
  ASSERT_TRUE(session.waitUntil([&] { return session.bellCount() > bells; }, "the bell"));
  session.resize(80, 25);
  ASSERT_TRUE(waitForDeleteInput(session, "PETS"));
  session.sendText("!");
  ASSERT_TRUE(waitForDeleteInput(session, "PETS!"));
  session.sendKeys("BSpace");
  ASSERT_TRUE(waitForDeleteInput(session, "PETS"));
  session.sendKeys("Enter");
  ASSERT_NO_FATAL_FAILURE(expectOptionsScreen(session));
  EXPECT_FALSE(fs::exists(session.workDir() / "PETS"));
}

// A program at its first question, and the row that question stands on.
struct FirstQuestion {
  const char* program;
  int row;
  const char* text;
};

const FirstQuestion kFirstQuestions[] = {
    {"QX2", 13, "  ESC will Quit"},
    {"QXCON", 7, "WOULD YOU LIKE TO CONTINUE (Y/N (CAPS ONLY))?"},
    {"QXSTART", 9, "NAME OF FIELD FILE?"},
    {"QXFIND", 9, "NAME OF FIELD FILE?"},
};

void PrintTo(const FirstQuestion& q, std::ostream* out) { *out << q.program; }

class SmallTerminalTest : public ::testing::TestWithParam<FirstQuestion> {};

TEST_P(SmallTerminalTest, ShowsTheNoticeAt80x24And60x20ThenTheScreenAgain) {
  const FirstQuestion& q = GetParam();
  TmuxSession session{installed(q.program)};
  ASSERT_TRUE(session.waitFor(q.text));
  for (auto [width, height] : {std::pair{80, 24}, std::pair{60, 20}}) {
    session.resize(width, height);
    ASSERT_TRUE(session.waitForRow(1, "Quillorant needs a terminal of 80 x 25; this one is " +
                                          std::to_string(width) + " x " + std::to_string(height) +
                                          "."));
  }
  session.resize(80, 25);
  ASSERT_TRUE(session.waitUntil(
      [&] {
        const std::vector<std::string> rows = session.capture();
        return rows.size() == 25 && rows[q.row - 1].find(q.text) != std::string::npos;
      },
      "the screen again"));
  EXPECT_TRUE(session.alternateOn());
  // Keys are taken again.
  if (std::string(q.program) == "QX2") {
    session.sendKeys("x");
    EXPECT_TRUE(session.waitFor("INVALID COMMAND"));
  } else {
    session.sendText("AB");
    EXPECT_TRUE(session.waitForRow(q.row, std::string(q.text) + " AB"));
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, SmallTerminalTest, ::testing::ValuesIn(kFirstQuestions),
                         [](const auto& info) { return std::string(info.param.program); });

}  // namespace
}  // namespace quill::e2e
