// The main menu's dialogue against a scripted keyboard: the options screen cell by cell, the
// key dispatch and the delete dialogue.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness.h"
#include "menu.h"

namespace quill::test {
namespace {

// A pair is foreground then background, by the 16-colour numbers: 15 white and 14 yellow on 1
// blue, 2 green or 4 red; black on blue is the shadow.
constexpr Pair kScreen{15, 1};
constexpr Pair kLabel{15, 4};
constexpr Pair kShadow{0, 1};
constexpr Pair kBoxYellow{14, 2};
constexpr Pair kBoxWhite{15, 2};

// The options screen as its table draws it, cell by cell.
Screen expectedOptionsScreen() {
  // Drawn with the same Screen calls as any picture, so the layout is fixed here by hand and not
  // taken from the menu's own code.
  Screen s;
  s.setColours(kScreen.fg, kScreen.bg);
  s.clear();
  auto put = [&s](int row, int col, std::string_view text, Pair pair) {
    s.setColours(pair.fg, pair.bg);
    s.move(row, col);
    s.write(text);
  };
  // A shadow lies one column left of its block and one row below: the title fills columns 32 to
  // 47, its shadow column 31 in row 1 and columns 31 to 46 in row 2.
  put(1, 31, "\xDC", kShadow);
  put(1, 32, " Quillorant 2.1 ", kLabel);
  put(2, 31, std::string(16, '\xDF'), kShadow);
  put(7, 39, "\xDC", kShadow);
  // 4 bars, the 9 characters of the heading and 13 bars make 26, the width of the box (columns 40
  // to 65).
  put(7, 40, "\xCD\xCD\xCD\xCD:OPTIONS:" + std::string(13, '\xCD'), kBoxYellow);
  for (int r = 8; r <= 14; ++r) put(r, 39, "\xDB", kShadow);
  put(8, 40, std::string(26, ' '), kBoxYellow);
  put(9, 40, "  Construct Database      ", kBoxWhite);
  put(10, 40, "  Answer Database         ", kBoxWhite);
  put(11, 40, "  Find Info in Database   ", kBoxWhite);
  put(12, 40, "  Delete Database         ", kBoxWhite);
  put(13, 40, "  ESC will Quit           ", kBoxWhite);
  // The yellow key letters go over the white rows, so they must be written after them; column 42
  // is where the text starts after its two blanks.
  put(9, 42, "C", kBoxYellow);
  put(10, 42, "A", kBoxYellow);
  put(11, 42, "F", kBoxYellow);
  put(12, 42, "D", kBoxYellow);
  put(13, 42, "ESC", kBoxYellow);
  put(14, 40, std::string(26, ' '), kBoxWhite);
  put(15, 39, std::string(26, '\xDF'), kShadow);
  return s;
}

// The ASSERT stops at the first differing cell, but leaves only this helper: the calling test goes
// on. The cursor's place is not compared.
void expectSameCells(const Screen& actual, const Screen& expected) {
  for (int r = 1; r <= Screen::kRows; ++r) {
    for (int c = 1; c <= Screen::kCols; ++c) {
      const Cell& a = actual.at(r, c);
      const Cell& e = expected.at(r, c);
      ASSERT_EQ(a, e) << "row " << r << " column " << c << ": byte " << int(a.ch) << " in ("
                      << int(a.pair.fg) << "," << int(a.pair.bg) << "), want byte " << int(e.ch)
                      << " in (" << int(e.pair.fg) << "," << int(e.pair.bg) << ")\n"
                      << dump(actual);
    }
  }
}

// The label at row 11, column 5 with its shadow, as the menu draws each of its messages.
void expectMessageLabel(const Screen& s, std::string_view text) {
  // The text must carry its padding blanks, since its length sets the width checked. For 25
  // characters the label is columns 5 to 29 and the shadow below it columns 4 to 28.
  const int n = static_cast<int>(text.size());
  EXPECT_EQ(cellsText(s, 11, 5, n), text);
  EXPECT_TRUE(allInPair(s, 11, 5, n, kLabel));
  EXPECT_EQ(cellsText(s, 11, 4, 1), "\xDC");
  EXPECT_EQ(cellsText(s, 12, 4, n), std::string(static_cast<std::size_t>(n), '\xDF'));
  EXPECT_TRUE(allInPair(s, 12, 4, n, kShadow));
}

TEST(MenuDialogue, OptionsScreenMatchesItsTableCellByCell) {
  Harness h;
  h.terminal.type("\x1b");
  const Next next = runMenu(h.console, h.files);
  EXPECT_TRUE(next.isEnd());
  expectSameCells(h.screen(), expectedOptionsScreen());
  EXPECT_EQ(h.terminal.bells(), 0);
}

TEST(MenuDialogue, ChoiceKeysShowTheLoadingLabelPauseAndNameTheirProgram) {
  const struct {
    const char* key;
    const char* program;
  } cases[] = {{"C", "QXCON"}, {"c", "QXCON"},   {"A", "QXSTART"},
               {"a", "QXSTART"}, {"F", "QXFIND"}, {"f", "QXFIND"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // A fresh harness for each key, because a choice ends the run and the bells and sleeps are
    // counted from zero.
    Harness h;
    h.terminal.type(c.key);
    const Next next = runMenu(h.console, h.files);
    ASSERT_FALSE(next.isEnd());
    EXPECT_EQ(next.program, c.program);
    expectMessageLabel(h.terminal.shown(), " PLEASE WAIT, LOADING... ");
    // Fatal on a wrong count, since the next line indexes the first sleep.
    ASSERT_EQ(h.terminal.sleeps().size(), 1u);
    EXPECT_EQ(h.terminal.sleeps()[0].count(), 300);
    EXPECT_EQ(h.terminal.bells(), 0);
  }
}

TEST(MenuDialogue, OtherKeysRingTheBellAndShowTheInvalidLabel) {
  // Letters, digits, a blank, Enter, an arrow and a function key are all unrecognised; none
  // of them ends the menu, and the options screen is not drawn again.
  for (const char* key : {"E", "q", "1", " ", "\r", "\x1b[A", "\x1bOP", "\x1b[15~", "\x01"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(key)));
    Harness h;
    h.terminal.type(key);
    // ESC ends the run normally; without it the script would run out at the prompt and runMenu
    // would throw SessionEnded.
    h.terminal.type("\x1b");
    EXPECT_TRUE(runMenu(h.console, h.files).isEnd());
    // One bell even for the five bytes of "\x1b[15~": a sequence counts as one key, and its first
    // byte is not taken for the ESC that quits.
    EXPECT_EQ(h.terminal.bells(), 1);
    expectMessageLabel(h.screen(), " INVALID COMMAND         ");
  }
}

TEST(MenuDialogue, AChoiceKeyAfterAnInvalidOneCoversTheLabelExactly) {
  Harness h;
  // Two unknown keys, then a choice: the loading label is drawn over an invalid label still on the
  // screen.
  h.terminal.type("xqF");
  const Next next = runMenu(h.console, h.files);
  EXPECT_EQ(next.program, "QXFIND");
  EXPECT_EQ(h.terminal.bells(), 2);
  // Both labels are 25 characters wide, so the plain options screen plus the loading label must
  // match exactly; any remnant of the invalid label fails the comparison.
  Screen expected = expectedOptionsScreen();
  expected.setColours(15, 4);
  expected.move(11, 5);
  expected.write(" PLEASE WAIT, LOADING... ");
  expected.setColours(0, 1);
  expected.move(11, 4);
  expected.write("\xDC");
  expected.move(12, 4);
  expected.write(std::string(25, '\xDF'));
  expectSameCells(h.screen(), expected);
}

TEST(MenuDialogue, DeleteRemovesTheNamedFileAndRedrawsTheOptionsScreen) {
  Harness h;
  writeFile("MY PETS.DAT", "NAME\r\n");
  writeFile("KEEP", "x");
  // D opens the prompt, the name runs up to Enter with its blank kept, and ESC then quits from the
  // redrawn options screen.
  h.terminal.type("DMY PETS.DAT\r\x1b");
  EXPECT_TRUE(runMenu(h.console, h.files).isEnd());
  EXPECT_FALSE(std::filesystem::exists("MY PETS.DAT"));
  EXPECT_TRUE(std::filesystem::exists("KEEP"));
  EXPECT_EQ(h.terminal.bells(), 0);
  expectSameCells(h.screen(), expectedOptionsScreen());
}

TEST(MenuDialogue, TheFileNameIsTypedWhiteOnRedFromColumn15) {
  Harness h;
  h.terminal.type("dA LONG FILE NAME,1");
  // No Enter is typed, so the script runs out inside the prompt and the exception leaves the
  // half-typed name on the screen to be checked.
  EXPECT_THROW(runMenu(h.console, h.files), SessionEnded);
  const Screen& s = h.screen();
  // The 10 characters of the label and 18 of the name fill columns 5 to 32, which puts the cursor
  // at 33. The comma is an ordinary character of the name.
  EXPECT_EQ(cellsText(s, 11, 5, 28), " FILENAME:A LONG FILE NAME,1");
  EXPECT_TRUE(allInPair(s, 11, 5, 28, kLabel));
  EXPECT_EQ(s.row(), 11);
  EXPECT_EQ(s.col(), 33);
}

TEST(MenuDialogue, AFailedDeleteRingsTheBellAndAsksAgain) {
  Harness h;
  writeFile("THERE", "x");
  std::filesystem::create_directory("AFOLDER");
  // An empty name, a missing file and a folder each fail; then a real file is deleted.
  h.terminal.type("D\rMISSING\rAFOLDER\rTHERE\r\x1b");
  EXPECT_TRUE(runMenu(h.console, h.files).isEnd());
  // One bell for each failure; D is typed only once, because the prompt stays open until a delete
  // succeeds.
  EXPECT_EQ(h.terminal.bells(), 3);
  EXPECT_FALSE(std::filesystem::exists("THERE"));
  // The folder is empty, so a plain remove call could have deleted it; the menu has to refuse it.
  EXPECT_TRUE(std::filesystem::exists("AFOLDER"));
  expectSameCells(h.screen(), expectedOptionsScreen());
}

TEST(MenuDialogue, TheFileNameLabelOverTheInvalidLabelLeavesItsLastCells) {
  Harness h;
  h.terminal.type("?D");
  EXPECT_THROW(runMenu(h.console, h.files), SessionEnded);
  const Screen& s = h.screen();
  EXPECT_EQ(cellsText(s, 11, 5, 10), " FILENAME:");
  // Columns 15 to 29 are blank: the name's part of the new label up to column 28, then the last
  // padding blank of the invalid label.
  EXPECT_EQ(cellsText(s, 11, 15, 15), std::string(15, ' '));
  // The file-name label is one column shorter: the invalid label's last cell stays red and its
  // last shadow cell stays.
  EXPECT_EQ(s.at(11, 29).pair, kLabel);
  EXPECT_EQ(s.at(12, 28).ch, 0xDF);
  EXPECT_EQ(s.at(12, 28).pair, kShadow);
  // Column 30 in row 11 and column 29 in row 12 lie just past the wider label and its shadow, so
  // they were never drawn over.
  EXPECT_EQ(s.at(11, 30).pair, kScreen);
  EXPECT_EQ(s.at(12, 29).ch, ' ');
}

TEST(MenuDialogue, EscEndsAtOnceEvenWithALabelShown) {
  Harness h;
  h.terminal.type("z");
  // Typed apart from the C, so that ESC stands as a key of its own.
  h.terminal.type("\x1b");
  h.terminal.type("C");
  // Had the C been taken, the run would have named QXCON instead of ending.
  EXPECT_TRUE(runMenu(h.console, h.files).isEnd());
  EXPECT_FALSE(h.terminal.used());  // the C after ESC was never read
}

}  // namespace
}  // namespace quill::test
