// The parts of quill view that need no terminal: the records shown (order, cursor, page), the
// line editor of its prompts, and its table of keys held against quill(1).
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "view/line_editor.h"
#include "view/shown_records.h"
#include "view/view_state.h"

namespace quill::cli {
namespace {

// ----- the records shown -----

class ShownRecordsTest : public ::testing::Test {
 protected:
  long long lines_ = 100;
  ShownRecords shown_{[this] { return lines_; }};
};

TEST_F(ShownRecordsTest, TheCursorStaysInsideTheRecordsAndOnThePage) {
  shown_.setPage(10);
  shown_.moveTo(-5);
  EXPECT_EQ(shown_.cursor(), 0);
  shown_.moveTo(15);
  EXPECT_EQ(shown_.top(), 6);  // the cursor on the last row of the page
  shown_.moveTo(1000);
  EXPECT_EQ(shown_.cursor(), 99);
  EXPECT_EQ(shown_.top(), 90);
  shown_.scrollBy(-10);
  EXPECT_EQ(shown_.cursor(), 89);
  EXPECT_EQ(shown_.top(), 80);
  shown_.scrollBy(-1000);
  EXPECT_EQ(shown_.cursor(), 0);
  EXPECT_EQ(shown_.top(), 0);
  // A page on from the last page stays there.
  shown_.moveTo(95);
  shown_.scrollBy(10);
  EXPECT_EQ(shown_.cursor(), 99);
  EXPECT_EQ(shown_.top(), 90);
  // The file grows: line order shows the new lines.
  lines_ = 150;
  shown_.moveTo(149);
  EXPECT_EQ(shown_.cursor(), 149);
}

TEST_F(ShownRecordsTest, AnOrderKeepsTheCursorOnItsLineAndFollowsRemovalsAndInserts) {
  shown_.setPage(10);
  shown_.moveTo(7);
  shown_.setOrder(std::vector<std::uint32_t>{9, 7, 3, 1});
  EXPECT_EQ(shown_.count(), 4);
  EXPECT_EQ(shown_.cursor(), 1);
  EXPECT_EQ(shown_.lineAt(1), 7);
  EXPECT_EQ(shown_.find(3), 2);
  EXPECT_EQ(shown_.find(4), -1);
  // Line 3 removed: the lines after it move back, the cursor stays on line 7 (now 6).
  shown_.lineRemoved(3);
  EXPECT_EQ(shown_.count(), 3);
  EXPECT_EQ(shown_.lineAt(0), 8);
  EXPECT_EQ(shown_.lineAt(shown_.cursor()), 6);
  // A line put back before line 3 shows at the cursor; those at and after it move on.
  shown_.lineInserted(3, shown_.cursor());
  EXPECT_EQ(shown_.lineAt(shown_.cursor()), 3);
  EXPECT_EQ(shown_.find(7), 2);
  // A line appended joins at its place; before the cursor, the cursor stays on its record.
  shown_.join(100, 0);
  EXPECT_EQ(shown_.lineAt(0), 100);
  EXPECT_EQ(shown_.lineAt(shown_.cursor()), 3);
  shown_.join(101);
  EXPECT_EQ(shown_.lineAt(shown_.count() - 1), 101);
  // A line not in the order any more: the cursor at the top.
  shown_.setOrder(std::vector<std::uint32_t>{5, 6});
  EXPECT_EQ(shown_.cursor(), 0);
  EXPECT_FALSE(shown_.placeOn(3));
  shown_.setOrder(std::nullopt);
  EXPECT_EQ(shown_.count(), 100);
}

// ----- the line editor -----

struct EditCase {
  const char* name;
  std::string start;
  std::vector<Key> keys;
  std::string text;
  std::size_t cursor;
};

Key ch(char32_t c) { return Key::character(c); }
Key named(KeyName n) { return Key::named(n); }
Key ctrl(char c) { return Key::named(KeyName::Control, c & 0x1f); }

class LineEditorTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEditorTest, KeysEditTheLine) {
  const EditCase& c = GetParam();
  const std::vector<std::string> history{"tabby", "max"};
  LineEditor editor(c.start, &history, true, 10);
  for (const Key& k : c.keys) editor.take(k);
  EXPECT_EQ(editor.text(), c.text);
  EXPECT_EQ(editor.cursor(), c.cursor);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditorTest,
    ::testing::Values(
        EditCase{"TypedAtTheEnd", "", {ch('a'), ch('b')}, "ab", 2},
        EditCase{"HomeThenType", "bc", {named(KeyName::Home), ch('a')}, "abc", 1},
        EditCase{
            "LeftThenBackspace", "abc", {named(KeyName::Left), named(KeyName::Backspace)}, "ac", 1},
        EditCase{"DeleteUnderTheCursor", "abc", {ctrl('A'), named(KeyName::Delete)}, "bc", 0},
        EditCase{
            "CtrlUTakesAllBeforeTheCursor", "one two", {named(KeyName::Left), ctrl('U')}, "o", 0},
        EditCase{"CtrlWTakesTheWordBefore", "one two  ", {ctrl('W')}, "one ", 4},
        EditCase{
            "UpBringsBackTheLastEntries", "", {named(KeyName::Up), named(KeyName::Up)}, "tabby", 5},
        EditCase{
            "DownBackToTheLineTyped", "ma", {named(KeyName::Up), named(KeyName::Down)}, "ma", 2},
        EditCase{"NoCommaInAnAnswer", "", {ch('a'), ch(','), ch('b')}, "ab", 2},
        EditCase{"NoMoreThanTheLimit", "123456789", {ch('x'), ch('y')}, "123456789x", 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineEditorEnds, EnterTakesItEscGivesUpAndARefusalIsSaid) {
  LineEditor editor("x", nullptr, false, 10);
  EXPECT_EQ(editor.take(named(KeyName::Up)), LineEditor::Result::Refused);
  EXPECT_EQ(editor.take(named(KeyName::Right)), LineEditor::Result::Refused);
  EXPECT_EQ(editor.take(named(KeyName::Enter)), LineEditor::Result::Done);
  EXPECT_EQ(editor.take(named(KeyName::Escape)), LineEditor::Result::GaveUp);
}

// ----- the table of keys -----

// The names of the keys that quill(1) gives each .TP entry of the view's key list.
std::vector<std::string> manualKeyEntries() {
  std::ifstream in(QUILL_MANUAL);
  std::string line;
  std::vector<std::string> entries;
  bool inList = false;
  bool next = false;
  while (std::getline(in, line)) {
    if (line.rfind(".\\\" Each .TP below names the keys of one entry", 0) == 0) inList = true;
    if (!inList) continue;
    if (line == ".RE") break;
    if (next) {
      // `.B "Up, k"` or `.B n`: the macro, the quotes and the escapes of the minus sign away.
      std::string text = line.substr(line.find(' ') + 1);
      if (text.size() >= 2 && text.front() == '"') text = text.substr(1, text.size() - 2);
      for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) text.replace(at, 2, "-");
      entries.push_back(text);
    }
    next = line.rfind(".TP", 0) == 0;
  }
  return entries;
}

TEST(ViewKeyTable, TheManualNamesEveryEntryInTheTablesOrder) {
  std::vector<std::string> table;
  for (const ViewKey& k : ViewState::tableKeys()) table.push_back(k.shown);
  EXPECT_EQ(manualKeyEntries(), table);
}

TEST(ViewKeyTable, NoKeyHasTwoActions) {
  std::set<std::string> seen;
  for (const ViewKey& entry : ViewState::tableKeys()) {
    EXPECT_FALSE(entry.help.empty()) << entry.shown;
    for (const Key& k : entry.keys) {
      EXPECT_TRUE(seen.insert(describe(k)).second) << describe(k) << " in " << entry.shown;
    }
  }
}

}  // namespace
}  // namespace quill::cli
