// Painter: its bytes, fed into a terminal model, must show exactly the Screen, paint after paint.
#include "model/painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/cp437.h"
#include "terminal_model.h"

namespace quill {
namespace {

using test::TerminalModel;

// The ANSI colour number of each PC colour, written out here apart from the painter's table.
constexpr int kAnsiOf[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// One terminal to run each PainterTest against; the name becomes the suffix of the test's name.
struct Setup {
  const char* name;
  Capabilities caps;
  bool windowExact = false;  // the terminal's window is exactly 80 x 25
};

// Whether the model shows the screen: every cell's glyph and colours, and the cursor.
testing::AssertionResult shows(const TerminalModel& model, const Screen& screen,
                               const Capabilities& caps) {
  std::ostringstream why;
  // What the model objects to counts as a failure even when every cell matches, since any text in
  // `why` fails the check.
  for (const std::string& problem : model.problems()) why << "terminal model: " << problem << "\n";
  int mismatches = 0;
  for (int r = 1; r <= Screen::kRows; ++r) {
    for (int c = 1; c <= Screen::kCols; ++c) {
      const Cell& cell = screen.at(r, c);
      // The screen holds code page 437 bytes and PC colours, the model characters and ANSI
      // colours, so the wanted cell is translated first. The pair 15 on 1, for example, becomes 15
      // on 4.
      const test::ModelCell want{
          caps.utf8 ? cp437::glyph(cell.ch) : static_cast<char32_t>(cp437::asciiStandIn(cell.ch)),
          kAnsiOf[cell.pair.fg], kAnsiOf[cell.pair.bg]};
      const test::ModelCell& got = model.at(r, c);
      // A matching cell never reaches the increment. The first five mismatches are described, and
      // later ones are only counted for the total below.
      if (got == want || ++mismatches > 5) continue;
      why << "cell (" << r << "," << c << "): shows U+" << std::hex << unsigned(got.ch) << std::dec
          << " fg " << got.fg << " bg " << got.bg << ", want U+" << std::hex << unsigned(want.ch)
          << std::dec << " fg " << want.fg << " bg " << want.bg << "\n";
    }
  }
  if (mismatches > 0) why << mismatches << " cells differ\n";
  if (model.row() != screen.row() || model.col() != screen.col()) {
    why << "cursor at (" << model.row() << "," << model.col() << "), want (" << screen.row() << ","
        << screen.col() << ")\n";
  }
  const std::string text = why.str();
  if (text.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << text;
}

// The parameters of every SGR sequence in the bytes.
std::vector<int> sgrParameters(const std::string& bytes) {
  std::vector<int> out;
  for (std::size_t i = bytes.find("\x1b["); i != std::string::npos;
       i = bytes.find("\x1b[", i + 1)) {
    std::size_t end = i + 2;
    // Stops at the first byte that is neither a digit nor a semicolon. Only an 'm' there makes it
    // a colour sequence; "\x1b[?25h" stops at the '?' and is passed over.
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) {
      ++end;
    }
    if (end >= bytes.size() || bytes[end] != 'm') continue;
    std::stringstream params(bytes.substr(i + 2, end - i - 2));
    // "0;97;44" gives 0, 97 and 44. An empty parameter between semicolons means 0.
    std::string p;
    while (std::getline(params, p, ';')) out.push_back(p.empty() ? 0 : std::stoi(p));
  }
  return out;
}

// The members are initialised in the order declared, so caps_ must stay ahead of the painter and
// the model that are built from it.
class PainterTest : public testing::TestWithParam<Setup> {
 protected:
  const Capabilities caps_ = GetParam().caps;
  Painter painter_{caps_};
  TerminalModel model_{caps_.bce};
  Screen screen_;

  void SetUp() override { painter_.setWindowExact(GetParam().windowExact); }

  // Sends one paint to the model as well, which keeps the model level with what the painter
  // believes the terminal shows. A test that calls paint() itself must not expect the model to
  // have seen those bytes. The bytes are returned for tests that check them exactly.
  std::string present() {
    const std::string out = painter_.paint(screen_);
    model_.feed(out);
    return out;
  }
};

// Rows of every byte in changing pairs, and rows of blanks in runs of several pairs.
void fillWithEveryByte(Screen& s) {
  // Counts only the cells that get a byte. Rows 3, 6 and so on to 24 are blank, which leaves 17
  // rows of 80, or 1360 cells, so each of the 256 values appears at least five times.
  int k = 0;
  for (int r = 1; r <= Screen::kRows; ++r) {
    for (int c = 1; c <= Screen::kCols; ++c) {
      s.move(r, c);
      if (r % 3 == 0) {
        // The pair changes every 17 columns, so a blank row consists of several runs, each with
        // its own background.
        s.setColours((c / 17 + r) % 16, (c / 17) % 8);
        s.write(" ");
      } else {
        s.setColours((c + r) % 16, (c / 3 + r) % 8);
        // Building the string from a count and a character lets byte 0 through, where a C string
        // would end.
        s.write(std::string(1, static_cast<char>(k++ % 256)));
      }
    }
  }
  // Leaves the cursor away from the last cell written, so the paint has to move it there.
  s.move(11, 40);
}

TEST_P(PainterTest, EveryByteInManyPairs) {
  fillWithEveryByte(screen_);
  const std::string out = present();
  EXPECT_TRUE(shows(model_, screen_, caps_));
  if (!caps_.utf8) {
    // Where char is signed, bytes above 0x7F are negative and fail the first test; where it is
    // not, they fail the second. ESC passes, as the sequences need it.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](char c) { return c > 0 && c < 0x7f; }));
  }
}

TEST_P(PainterTest, FirstPaintOfABlankScreen) {
  screen_.setColours(15, 1);
  screen_.clear();
  present();
  EXPECT_TRUE(shows(model_, screen_, caps_));
}

TEST_P(PainterTest, SuccessivePaintsShowEveryStep) {
  // The fixed seed makes each run take the same steps with the same library, so a failing step
  // number can be reproduced.
  std::mt19937 random(20261231);
  auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  auto text = [&](int length) {
    std::string t;
    for (int i = 0; i < length; ++i) {
      // About one character in four is any byte at all, control codes included; the others are
      // capitals.
      t += static_cast<char>(pick(0, 3) == 0 ? pick(0, 255) : pick('A', 'Z'));
    }
    return t;
  };
  screen_.setColours(15, 1);
  screen_.clear();
  for (int step = 0; step < 400; ++step) {
    switch (pick(0, 9)) {
      case 0:
        screen_.setColours(pick(0, 15), pick(0, 7));
        screen_.clear();
        break;
      case 1:
        screen_.setColours(pick(0, 15), pick(0, 7));
        break;
      case 2:
        screen_.move(pick(1, 25), pick(1, 80));
        break;
      case 3:
        screen_.print(text(pick(0, 100)));
        break;
      case 4:
        // Starts on the bottom row, where text that runs past column 80 meets the end of the
        // screen.
        screen_.move(25, pick(1, 80));
        screen_.print(text(pick(0, 30)));
        break;
      case 5:
        screen_.eraseBack();
        break;
      case 6:
        // Up to 90 blanks, more than one row holds, so a run can cross a row's end.
        screen_.write(std::string(static_cast<std::size_t>(pick(1, 90)), ' '));
        break;
      default:
        // Cases 7 to 9 land here, which makes a short write, like typing, the most frequent step.
        screen_.write(text(pick(1, 3)));
        break;
    }
    present();
    // Each paint builds on the one before, so the loop stops at the first wrong step; failures
    // after it would only repeat that one.
    ASSERT_TRUE(shows(model_, screen_, caps_)) << "after step " << step;
  }
}

TEST_P(PainterTest, NothingChangedSendsNothing) {
  fillWithEveryByte(screen_);
  present();
  EXPECT_EQ(painter_.paint(screen_), "");
  // A copy with the same content must also send nothing: what counts is what the screen shows, not
  // which object it is.
  const Screen same = screen_;
  EXPECT_EQ(painter_.paint(same), "");
}

TEST_P(PainterTest, ATypedCharacterAtTheCursorIsJustThatCharacter) {
  screen_.setColours(15, 1);
  screen_.clear();
  screen_.move(5, 10);
  screen_.write("NAME? ");
  present();
  screen_.write("A");
  // No cursor move and no colours may go out, because the previous paint left the terminal's
  // cursor and pair ready for the next character.
  EXPECT_EQ(present(), "A");
  screen_.write(" ");
  EXPECT_EQ(present(), " ");
  screen_.write("\x82");
  EXPECT_EQ(present(), cp437::toDisplay("\x82", caps_.utf8));
  EXPECT_TRUE(shows(model_, screen_, caps_));
}

// A label in one pair, its shadow drawn after it in another, the cursor back in the label: the
// first character typed there is still only that character.
TEST_P(PainterTest, TypingAfterAPaintThatEndedInAnotherPair) {
  screen_.setColours(15, 1);
  screen_.clear();
  screen_.setColours(15, 4);
  screen_.move(11, 5);
  screen_.write(" FILENAME:              ");
  screen_.setColours(0, 1);
  screen_.move(12, 4);
  screen_.write(std::string(24, '\xDF'));
  screen_.setColours(15, 4);
  // The label starts in column 5 and its text takes ten cells, so column 15 is where typing
  // begins. The shadow on row 12 is in another pair, and the paint must return to the label's pair
  // before it ends, or the "x" would need colours in front of it.
  screen_.move(11, 15);
  present();
  screen_.write("x");
  EXPECT_EQ(present(), "x");
  EXPECT_TRUE(shows(model_, screen_, caps_));
}

TEST_P(PainterTest, TypingIntoColumn80KeepsTheCursorThere) {
  screen_.setColours(15, 1);
  screen_.clear();
  screen_.move(7, 79);
  present();
  screen_.write("AB");
  EXPECT_EQ(present(), "AB");
  // "AB" fills columns 79 and 80. The cursor stays on 80 and the wrap waits for the next
  // character, so "C" goes to row 8, column 1.
  EXPECT_TRUE(screen_.wrapPending());
  EXPECT_TRUE(shows(model_, screen_, caps_));
  screen_.write("C");
  present();
  EXPECT_TRUE(shows(model_, screen_, caps_));
  // The first erasure removes the "C"; the second then starts at the left edge of row 8, just
  // after a wrap.
  screen_.eraseBack();
  screen_.eraseBack();
  present();
  EXPECT_TRUE(shows(model_, screen_, caps_));
}

TEST_P(PainterTest, CellTwentyFiveEightyIsPainted) {
  // The last cell is a special case: a terminal that wraps on its own would scroll the whole
  // screen once it is filled.
  screen_.move(25, 80);
  screen_.write("\xDB");
  present();
  EXPECT_TRUE(shows(model_, screen_, caps_));
  EXPECT_TRUE(screen_.wrapPending());
}

TEST_P(PainterTest, AfterInvalidateEveryCellIsPaintedAgain) {
  fillWithEveryByte(screen_);
  present();
  painter_.invalidate();
  // The new model starts full of a visible mark in colour 1 on 1 instead of blanks, so a blank
  // cell that the paint leaves out is noticed too.
  TerminalModel fresh(caps_.bce, test::ModelCell{U'\u00BF', 1, 1});
  fresh.feed(painter_.paint(screen_));
  EXPECT_TRUE(shows(fresh, screen_, caps_));
}

TEST_P(PainterTest, BrightColoursFollowTheColourCount) {
  fillWithEveryByte(screen_);
  const std::vector<int> params = sgrParameters(present());
  // Parameters 90 to 97 are the bright foregrounds. With fewer than 16 colours brightness comes
  // from bold, parameter 1, and the two ways must not be mixed.
  const bool brightCodes =
      std::any_of(params.begin(), params.end(), [](int p) { return p >= 90 && p <= 97; });
  const bool bold = std::find(params.begin(), params.end(), 1) != params.end();
  EXPECT_EQ(brightCodes, caps_.colours >= 16);
  EXPECT_EQ(bold, caps_.colours < 16);
}

// The capabilities are, in order, the colour count, whether erasing uses the current background,
// UTF-8, and the 8-bit set. The exact window is tried both with and without background erase.
INSTANTIATE_TEST_SUITE_P(
    Terminals, PainterTest,
    testing::Values(Setup{"Colours8", {8, false, true, {}}},
                    Setup{"Colours8Bce", {8, true, true, {}}},
                    Setup{"Colours256", {256, false, true, {}}},
                    Setup{"Colours256Bce", {256, true, true, {}}},
                    Setup{"Colours256BceExactWindow", {256, true, true, {}}, true},
                    Setup{"Colours8ExactWindow", {8, false, true, {}}, true},
                    Setup{"Colours16BceAscii", {16, true, false, {}}},
                    Setup{"Colours8Ascii", {8, false, false, {}}}),
    [](const testing::TestParamInfo<Setup>& info) { return std::string(info.param.name); });

// A whole-window erase only where it colours nothing outside the screen: a window of exactly
// 80 x 25 whose terminal erases in the current background. Elsewhere blanks go run by run.
TEST(Painter, TheFirstPaintErasesTheWholeWindowOnlyWhereItIsExactlyTheScreen) {
  Screen screen;
  screen.setColours(15, 1);
  screen.clear();
  screen.move(10, 30);
  screen.write("HELLO");
  const struct {
    bool bce;
    bool exact;
    bool erasesWindow;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const auto& c : cases) {
    // Each case needs a new painter, because one that has already painted would send only changes.
    Painter painter(Capabilities{256, c.bce, true, {}});
    painter.setWindowExact(c.exact);
    const std::string first = painter.paint(screen);
    EXPECT_EQ(first.find("\x1b[2J") != std::string::npos, c.erasesWindow)
        << "bce " << c.bce << ", exact " << c.exact;
    if (c.erasesWindow) {
      // The colours must come before the erase, which fills the window with the current
      // background; 97;44 is the pair 15 on 1.
      EXPECT_NE(first.find("\x1b[0;97;44m\x1b[2J"), std::string::npos) << first;
      // 'X' ends the sequence that erases a run of cells, and the text on this screen has no X of
      // its own.
      EXPECT_EQ(first.find('X'), std::string::npos) << first;  // no run erased after it
    }
  }
}

// In an 8-bit locale each glyph the set has goes out as its byte, the rest as stand-ins.
TEST(Painter, AnEightBitSetShowsItsOwnBytesAndStandInsForTheRest) {
  // Entries left at zero have no byte in the set. Thus 0x82 goes out as 0xE9, while 0xDB and 0x01
  // fall back to '#' and '?'.
  cp437::EightBitSet set;
  for (int b = 0x20; b < 0x7F; ++b)
    set.shown[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b);
  set.shown[0x82] = 0xE9;  // é
  Capabilities caps{256, false, false, set};
  Painter painter(caps);
  Screen screen;
  screen.print("A\x82\xDB\x01");
  const std::string bytes = painter.paint(screen);
  EXPECT_NE(bytes.find("A\xE9#?"), std::string::npos);
}

TEST(Painter, SessionSequences) {
  for (const bool switchScreen : {true, false}) {
    const std::string enter = Painter::enterSequence(switchScreen);
    EXPECT_EQ(enter.find("\x1b[?1049h") != std::string::npos, switchScreen);
    // Automatic wrapping is turned off whether or not the alternate screen is used.
    EXPECT_NE(enter.find("\x1b[?7l"), std::string::npos);
  }
  // Colours, wrapping and the cursor are restored in both cases; only leaving the alternate screen
  // depends on the argument.
  for (const bool leaveAlt : {false, true}) {
    const std::string leave = Painter::leaveSequence(leaveAlt);
    EXPECT_NE(leave.find("\x1b[0m"), std::string::npos);
    EXPECT_NE(leave.find("\x1b[?7h"), std::string::npos);
    EXPECT_NE(leave.find("\x1b[?25h"), std::string::npos);
    EXPECT_EQ(leave.find("\x1b[?1049l") != std::string::npos, leaveAlt);
  }
}

TEST(Painter, SgrOfAPair) {
  // PC 15 is bright white, 97, and PC 1 is blue, 44. With 8 colours, 14 is 8 + 6, so bold plus 33.
  // A dark colour there sends 22 first, since bold left on would brighten it.
  EXPECT_EQ(Painter::sgr(Pair{15, 1}, Capabilities{256, true, true, {}}), "\x1b[97;44m");
  EXPECT_EQ(Painter::sgr(Pair{14, 2}, Capabilities{8, false, true, {}}), "\x1b[1;33;42m");
  EXPECT_EQ(Painter::sgr(Pair{4, 6}, Capabilities{8, false, true, {}}), "\x1b[22;31;43m");
}

}  // namespace
}  // namespace quill

namespace quill {
namespace {

// A screen of another size paints within it, and a change of size paints every cell anew.
TEST(Painter, AScreenOfAnySizeIsPaintedWithinItAndAResizePaintsItAll) {
  Painter painter(Capabilities{256, false, true, {}});
  Screen small(10, 40);
  small.setColours(15, 1);
  small.clear();
  small.move(10, 40);
  small.write("Z");
  const std::string first = painter.paint(small);
  // Without background erase the blanks are written out: 39 of them, then the Z in column 40. A
  // row alone in the cursor move means column 1.
  EXPECT_NE(first.find("\x1b[10H" + std::string(39, ' ') + "Z"), std::string::npos) << first;
  EXPECT_EQ(first.find("\x1b[11"), std::string::npos) << first;  // nothing below row 10
  EXPECT_EQ(painter.paint(small), "");
  Screen larger(12, 50);
  larger.setColours(15, 1);
  larger.clear();
  const std::string again = painter.paint(larger);
  EXPECT_NE(again.find("\x1b[12H" + std::string(50, ' ')), std::string::npos) << again;
}

// Styles go out after the colours from SGR 0, only where a cell has them; the cut mark is one
// glyph, … in UTF-8 and '>' without.
TEST(Painter, StylesAndTheCutMark) {
  for (const bool utf8 : {true, false}) {
    Painter painter(Capabilities{256, false, utf8, {}});
    Screen screen(10, 40);
    screen.setColours(15, 1);
    screen.clear();
    screen.put(2, 1, Cell{'A', Pair{15, 1, Pair::kReverse}, false});
    screen.put(2, 2, Cell{'B', Pair{14, 1, Pair::kUnderline | Pair::kReverse}, false});
    screen.put(2, 3, Cell{'C', Pair{15, 1, 0}, true});
    screen.move(1, 1);
    const std::string bytes = painter.paint(screen);
    // Each change of pair starts from 0, which clears the styles of the cell before. So B's
    // underline and reverse end without codes of their own, and underline, 4, comes before
    // reverse, 7.
    EXPECT_NE(bytes.find("\x1b[0;97;44;7mA\x1b[0;93;44;4;7mB\x1b[0;97;44m"), std::string::npos)
        << bytes;
    EXPECT_NE(bytes.find(utf8 ? "\xE2\x80\xA6" : ">"), std::string::npos) << bytes;
    // The mark takes the place of the cell's character, which is not sent at all.
    EXPECT_EQ(bytes.find('C'), std::string::npos) << bytes;
    // The mark taken away is a change like any other.
    screen.put(2, 3, Cell{'C', Pair{15, 1, 0}, false});
    // Only the flag differs from the last paint, so the comparison of cells has to include it.
    EXPECT_NE(painter.paint(screen).find('C'), std::string::npos);
  }
}

}  // namespace
}  // namespace quill
