// Screen: writing, deferred wrap, line ends, scrolling, moving, erasing back and number items.
#include "model/screen.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <string>

#include "screen_text.h"

namespace quill {
namespace {

using test::rowText;

// One row of the table below: the steps run on a new Screen, then the listed rows and the cursor
// state are compared. Rows left out of the map are not checked, so a case that needs a row to stay
// blank must list it with an empty text.
struct ScreenCase {
  const char* name;
  std::function<void(Screen&)> steps;
  std::map<int, std::string> rows;  // rows that must hold this text (trailing blanks dropped)
  int row;
  int col;
  bool wrapPending;
};

// The alphabet repeats, so neighbouring columns always differ and text shifted by one column shows
// up as a mismatch. For n = 80 the last two letters are "ab", since 78 is three full alphabets.
std::string letters(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

// The screen's rows 1 to 25 hold "R1" ... "R25" in column 1.
void numberRows(Screen& s) {
  // Each row is reached with move, not with a line end, because a line end on row 25 would scroll
  // "R1" away. The cursor is left behind "R25", at row 25, column 4.
  for (int r = 1; r <= Screen::kRows; ++r) {
    s.move(r, 1);
    s.write("R" + std::to_string(r));
  }
}

// Exactly one full row. It stands above the table because the expected rows are built from it, and
// objects in one file are initialised in the order of their definition.
const std::string k80 = letters(80);

class ScreenCases : public testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenCases, RowsAndCursor) {
  const ScreenCase& c = GetParam();
  Screen s;
  c.steps(s);
  // EXPECT rather than ASSERT lets one run report every wrong row together with the cursor state.
  for (const auto& [row, text] : c.rows) EXPECT_EQ(rowText(s, row), text) << "row " << row;
  EXPECT_EQ(s.row(), c.row);
  EXPECT_EQ(s.col(), c.col);
  EXPECT_EQ(s.wrapPending(), c.wrapPending);
}

// The three values that close each case are row, column and pending wrap. A full row leaves the
// cursor on column 80 with the wrap pending; only the next byte moves it. So 80 letters end at row
// 1, column 80, while 80 letters and "Z" end at row 2, column 2.
INSTANTIATE_TEST_SUITE_P(
    Table, ScreenCases,
    testing::Values(
        ScreenCase{"WriteAdvancesTheCursor",
                   [](Screen& s) { s.write("HELLO"); },
                   {{1, "HELLO"}},
                   1,
                   6,
                   false},
        ScreenCase{"EightyCharactersLeaveAWrapPending",
                   [](Screen& s) { s.write(k80); },
                   {{1, k80}, {2, ""}},
                   1,
                   80,
                   true},
        ScreenCase{"TheEightyFirstGoesToTheNextRow",
                   [](Screen& s) { s.write(k80 + "Z"); },
                   {{1, k80}, {2, "Z"}},
                   2,
                   2,
                   false},
        ScreenCase{"PrintOfEightyTakesOneRow",
                   [](Screen& s) { s.print(k80); },
                   {{1, k80}, {2, ""}},
                   2,
                   1,
                   false},
        ScreenCase{"MenuLineOf37And43DoesNotWrap",
                   [](Screen& s) { s.print(std::string(37, 'x') + std::string(43, 'y')); },
                   {{1, std::string(37, 'x') + std::string(43, 'y')}, {2, ""}},
                   2,
                   1,
                   false},
        ScreenCase{"PrintOfEightyOneTakesTwoRows",
                   [](Screen& s) { s.print(k80 + "Z"); },
                   {{1, k80}, {2, "Z"}, {3, ""}},
                   3,
                   1,
                   false},
        ScreenCase{"EmptyPrintEndsTheLine", [](Screen& s) { s.print(""); }, {{1, ""}}, 2, 1, false},
        ScreenCase{"LineEndOnRow25Scrolls",
                   [](Screen& s) {
                     // The cursor stays behind "R25", so the printed text joins it as "R25LAST"
                     // before the line end moves that row up to 24.
                     numberRows(s);
                     s.print("LAST");
                   },
                   {{1, "R2"}, {24, "R25LAST"}, {25, ""}},
                   25,
                   1,
                   false},
        ScreenCase{"WrapOnRow25Scrolls",
                   [](Screen& s) {
                     numberRows(s);
                     // Back to column 1, or the 80 letters would start at column 4 and wrap too
                     // early.
                     s.move(25, 1);
                     s.write(k80 + "Z");
                   },
                   {{1, "R2"}, {24, k80}, {25, "Z"}},
                   25,
                   2,
                   false},
        ScreenCase{"EightyOnRow25ScrollNotBeforeTheNextByte",
                   [](Screen& s) {
                     numberRows(s);
                     s.move(25, 1);
                     // "R1" still in row 1 shows that filling the last cell has not scrolled yet.
                     s.write(k80);
                   },
                   {{1, "R1"}, {25, k80}},
                   25,
                   80,
                   true},
        ScreenCase{"PrintOfEightyOnRow25ScrollsOnce",
                   [](Screen& s) {
                     numberRows(s);
                     s.move(25, 1);
                     // The pending wrap and the line end together make one scroll, not two: "R24"
                     // lands in row 23 and the letters in row 24.
                     s.print(k80);
                   },
                   {{1, "R2"}, {23, "R24"}, {24, k80}, {25, ""}},
                   25,
                   1,
                   false},
        ScreenCase{"MoveTakesAwayAPendingWrap",
                   [](Screen& s) {
                     s.write(k80);
                     // Were the wrap still pending after the move, "x" would not land at row 3,
                     // column 5.
                     s.move(3, 5);
                     s.write("x");
                   },
                   {{2, ""}, {3, "    x"}},
                   3,
                   6,
                   false},
        ScreenCase{"MoveClampsHighValues", [](Screen& s) { s.move(99, 100); }, {}, 25, 80, false},
        ScreenCase{"MoveClampsLowValues", [](Screen& s) { s.move(0, -3); }, {}, 1, 1, false},
        ScreenCase{"ClearBlanksAndHomes",
                   [](Screen& s) {
                     s.write(k80 + "Z");
                     s.clear();
                   },
                   {{1, ""}, {2, ""}},
                   1,
                   1,
                   false},
        ScreenCase{"EraseBackInARow",
                   [](Screen& s) {
                     s.write("ABC");
                     s.eraseBack();
                   },
                   {{1, "AB"}},
                   1,
                   3,
                   false},
        ScreenCase{"EraseBackFromAPendingWrapBlanksColumn80",
                   [](Screen& s) {
                     s.write(k80);
                     // With a wrap pending the cursor already stands on the last letter written,
                     // so this blanks column 80 in place and ends the wrap without a step left.
                     s.eraseBack();
                   },
                   {{1, k80.substr(0, 79)}},
                   1,
                   80,
                   false},
        ScreenCase{"EraseBackTwiceFromAPendingWrap",
                   [](Screen& s) {
                     s.write(k80);
                     s.eraseBack();
                     // The wrap is gone by now, so this is an ordinary step from column 80 to 79.
                     s.eraseBack();
                   },
                   {{1, k80.substr(0, 78)}},
                   1,
                   79,
                   false},
        ScreenCase{"EraseBackAcrossARow",
                   [](Screen& s) {
                     s.move(5, 1);
                     s.write(k80 + "Z");
                     // The first call removes "Z" and stops at row 6, column 1; the second goes
                     // back to row 5 and blanks column 80, with no wrap pending.
                     s.eraseBack();
                     s.eraseBack();
                   },
                   {{5, k80.substr(0, 79)}, {6, ""}},
                   5,
                   80,
                   false},
        ScreenCase{"TypingAfterEraseBackAcrossARowRefillsColumn80",
                   [](Screen& s) {
                     s.move(5, 1);
                     s.write(k80 + "Z");
                     s.eraseBack();
                     s.eraseBack();
                     // "!" fills column 80 and makes the wrap pending again, so "Q" opens row 6.
                     s.write("!Q");
                   },
                   {{5, k80.substr(0, 79) + "!"}, {6, "Q"}},
                   6,
                   2,
                   false},
        ScreenCase{"EraseBackNeverGoesAboveRow1",
                   [](Screen& s) {
                     s.write("A");
                     s.eraseBack();
                     // At row 1, column 1 there is nowhere to go back to, and the call changes
                     // nothing.
                     s.eraseBack();
                   },
                   {{1, ""}},
                   1,
                   1,
                   false},
        ScreenCase{"EraseBackDoesNotUnscroll",
                   [](Screen& s) {
                     numberRows(s);
                     s.move(25, 1);
                     s.write(k80 + "Z");
                     s.eraseBack();
                     // The cursor follows the letters to row 24, where the scroll put them, but
                     // "R1" does not come back.
                     s.eraseBack();
                   },
                   {{1, "R2"}, {24, k80.substr(0, 79)}, {25, ""}},
                   24,
                   80,
                   false}),
    [](const testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

TEST(Screen, StartsBlankInSevenOnZero) {
  const Screen s;
  EXPECT_TRUE(test::allInPair(s, 1, 1, Screen::kCols, Pair{7, 0}));
  EXPECT_TRUE(test::allInPair(s, 25, 1, Screen::kCols, Pair{7, 0}));
  // The member rowText keeps trailing blanks, unlike the test helper of the same name.
  EXPECT_EQ(s.rowText(13), std::string(80, ' '));
  EXPECT_EQ(s.pair(), (Pair{7, 0}));
}

TEST(Screen, ClearUsesTheCurrentPair) {
  Screen s;
  s.setColours(15, 1);
  s.clear();
  for (int r = 1; r <= Screen::kRows; ++r) {
    ASSERT_TRUE(test::allInPair(s, r, 1, Screen::kCols, Pair{15, 1})) << "row " << r;
  }
}

TEST(Screen, WritingUsesTheCurrentPair) {
  Screen s;
  s.setColours(15, 4);
  s.write("AB");
  s.setColours(0, 1);
  s.write("C");
  EXPECT_EQ(s.at(1, 1), (Cell{'A', Pair{15, 4}}));
  EXPECT_EQ(s.at(1, 2), (Cell{'B', Pair{15, 4}}));
  EXPECT_EQ(s.at(1, 3), (Cell{'C', Pair{0, 1}}));
  // A cell that was never written keeps the starting pair, whatever setColours was given since.
  EXPECT_EQ(s.at(1, 4), (Cell{' ', Pair{7, 0}}));
}

TEST(Screen, ScrollBlanksTheNewBottomRowInTheCurrentPair) {
  Screen s;
  s.setColours(15, 1);
  s.clear();
  s.move(25, 1);
  // Changed after the clear, so that the pair of the old rows and the pair of the new bottom row
  // can be told apart.
  s.setColours(14, 2);
  s.write("X");
  s.endLine();
  EXPECT_EQ(s.at(24, 1), (Cell{'X', Pair{14, 2}}));
  EXPECT_TRUE(test::allInPair(s, 24, 2, Screen::kCols - 1, Pair{15, 1}));
  EXPECT_TRUE(test::allInPair(s, 25, 1, Screen::kCols, Pair{14, 2}));
  EXPECT_EQ(rowText(s, 25), "");
}

TEST(Screen, EraseBackBlanksInTheCurrentPair) {
  Screen s;
  s.setColours(15, 4);
  s.write("AB");
  s.setColours(15, 1);
  s.eraseBack();
  EXPECT_EQ(s.at(1, 2), (Cell{' ', Pair{15, 1}}));
}

TEST(Screen, EveryByteIsKeptAsWritten) {
  Screen s;
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  s.write(all);
  for (int i = 0; i < 256; ++i) {
    // Control bytes take a cell like any other, and bytes from 128 up must not turn negative in
    // ch. Byte 80 sits at row 2, column 1, and byte 255 at row 4, column 16, which leaves the
    // cursor on column 17.
    EXPECT_EQ(s.at(1 + i / 80, 1 + i % 80).ch, i) << "byte " << i;
  }
  EXPECT_EQ(s.row(), 4);
  EXPECT_EQ(s.col(), 17);
}

TEST(Screen, ColoursAreClampedToThePalette) {
  Screen s;
  // Each part has its own limit: 20 becomes 15 for the first and 9 becomes 7 for the second.
  s.setColours(20, 9);
  EXPECT_EQ(s.pair(), (Pair{15, 7}));
  s.setColours(-1, -1);
  EXPECT_EQ(s.pair(), (Pair{0, 0}));
}

TEST(Screen, NumberItems) {
  // A blank follows every number, and a minus sign takes the place of the leading blank. LLONG_MIN
  // is here because its positive value does not fit in a long long, so negating it would overflow.
  const std::map<long long, std::string> items = {
      {0, " 0 "},    {7, " 7 "},       {12, " 12 "},
      {-12, "-12 "}, {1000, " 1000 "}, {LLONG_MIN, "-9223372036854775808 "},
  };
  for (const auto& [n, text] : items) EXPECT_EQ(numberItem(n), text) << n;
}

}  // namespace
}  // namespace quill
