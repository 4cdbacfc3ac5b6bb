// The table view over a scripted terminal of a given size: its picture, the keys, and what its
// corrections leave in the answer file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/session_ended.h"
#include "env_settings.h"
#include "recording_printer.h"
#include "screen_text.h"
#include "scripted_terminal.h"
#include "temp_dir.h"
#include "view/table_view.h"
#include "view/view_state.h"

namespace quill::test {
namespace {

constexpr std::string_view kFields =
    "NAME\r\nTOWN\r\nAGE\r\nPET\r\n\r\nHAIR\r\nFOOD\r\nSPORT\r\nCAR\r\nNOTE\r\n";

// Record i: NAMEi, a town in turn, an age falling from 90, a pet, the rest short.
std::string recordLine(int i) {
  static const char* const kTowns[] = {"ROME", "OSLO", "LIMA", "CAIRO"};
  return "NAME" + std::to_string(i) + "," + kTowns[i % 4] + "," + std::to_string(90 - i) + "," +
         (i % 2 == 0 ? "CAT" : "DOG") + ",,RED,RICE,GOLF,,OK";
}

std::string answerBytes(int records) {
  std::string bytes;
  for (int i = 1; i <= records; ++i) bytes += recordLine(i) + "\r\n";
  return bytes;
}

// One run of the view in a fresh folder holding PETS and ANS.
class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile("PETS", kFields);
    writeFile("ANS", answerBytes(40));
  }

  // Runs a fresh view over `keys` in a window of window_; the run ends with q when `quit`, else
  // when the keys run out (status 99), its last picture kept.
  void run(std::string_view keys, bool quit = false) { runParts({keys}, quit); }
  // The same with the line quiet between the parts (so that an ESC at a part's end is ESC).
  void runParts(std::initializer_list<std::string_view> parts, bool quit = false) {
    terminal_.emplace();
    terminal_->setWindow(window_);
    for (const std::string_view keys : parts) terminal_->type(keys);
    if (quit) terminal_->type("q");
    runScripted();
  }
  void runScripted() {
    cli::ViewOptions options{"PETS", "ANS", conditions_, false,
                             false,  false, workShown_,  whileSorterWatches_};
    try {
      cli::runTableView(*terminal_, printer_, options);
      ended_ = 0;
    } catch (const SessionEnded& e) {
      ended_ = e.status();
    }
  }

  const Screen& shown() const { return terminal_->shown(); }
  std::string row(int r) const { return rowText(shown(), r); }
  std::string status() const { return row(shown().rows()); }
  std::string picture() const { return dump(shown()); }

  TempDir dir_;
  WindowSize window_;
  std::optional<ScriptedTerminal> terminal_;
  RecordingPrinter printer_;
  std::vector<std::string> conditions_;
  int ended_ = -1;
  std::chrono::milliseconds workShown_{250};
  std::function<void()> whileSorterWatches_;
};

TEST_F(ViewTest, TheFirstScreenHasTheNamesTheRecordsAndTheStatus) {
  run("");
  EXPECT_EQ(ended_, 99);
  ASSERT_EQ(shown().rows(), 25);
  ASSERT_EQ(shown().cols(), 80);
  EXPECT_EQ(terminal_->leastWindow(), (WindowSize{10, 40}));
  // The header: the names as columns, the empty one as FIELD 5, in the header's colours.
  EXPECT_NE(row(1).find("NAME"), std::string::npos) << picture();
  EXPECT_NE(row(1).find("FIELD 5"), std::string::npos) << picture();
  EXPECT_EQ(shown().at(1, 1).pair.fg, 14);
  EXPECT_EQ(row(2).substr(0, 11), "  1 NAME1 \xB3") << picture();
  EXPECT_NE(row(24).find("NAME23"), std::string::npos) << picture();
  EXPECT_NE(status().find("ANS \xB3 record 1 of 40"), std::string::npos) << status();
  // The cursor row in reverse video, the others not; the cursor's cell underlined and not
  // reversed, so that it shows without colours; the terminal's cursor on the blank after the
  // row's number, hiding no letter.
  EXPECT_TRUE(shown().at(2, 12).pair.style & Pair::kReverse);
  EXPECT_FALSE(shown().at(3, 12).pair.style & Pair::kReverse);
  EXPECT_EQ(shown().at(2, 6).pair.style, Pair::kUnderline);
  EXPECT_EQ(shown().row(), 2);
  EXPECT_EQ(shown().col(), 4);
}

TEST_F(ViewTest, EveryByteIsACellAndLongAnswersAreCut) {
  writeFile("ANS", "A\x01\x1b[2J,B,C,D,E,F," + std::string(200, 'x') + ",H,I,J\r\n");
  run("\t\t\t\t\t\t");  // the cursor to field 7, which then shows whole in its cap
  ASSERT_EQ(ended_, 99);
  // The control bytes are cells of their own, shown as glyphs by the painter.
  const std::string first = cellsText(shown(), 2, 5, 6);
  EXPECT_EQ(first, std::string("A\x01\x1b[2J")) << picture();
  // The long answer ends in the cut mark, inside its column.
  bool cut = false;
  for (int c = 1; c <= shown().cols(); ++c) cut = cut || shown().at(2, c).cut;
  EXPECT_TRUE(cut) << picture();
}

struct MoveCase {
  const char* name;
  std::string keys;
  std::string status;  // what the status row says
  int cursorRow;       // the screen row of the cursor
};

class ViewMoveTest : public ViewTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(ViewMoveTest, KeysMoveTheCursor) {
  const MoveCase& c = GetParam();
  run(c.keys);
  ASSERT_EQ(ended_, 99);
  EXPECT_NE(status().find(c.status), std::string::npos) << status();
  EXPECT_EQ(shown().row(), c.cursorRow) << picture();
  EXPECT_TRUE(shown().at(c.cursorRow, 12).pair.style & Pair::kReverse) << picture();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ViewMoveTest,
    ::testing::Values(MoveCase{"Down", "\x1b[B\x1b[B", "record 3 of 40", 4},
                      MoveCase{"UpAtTheTop", "\x1b[A", "record 1 of 40", 2},
                      MoveCase{"JAndK", "jjjk", "record 3 of 40", 4},
                      MoveCase{"PageDown", "\x1b[6~", "record 24 of 40", 8},
                      MoveCase{"PageDownThenUp", "\x1b[6~\x1b[5~", "record 1 of 40", 2},
                      MoveCase{"End", "\x1b[F", "record 40 of 40", 24},
                      MoveCase{"BigG", "G", "record 40 of 40", 24},
                      MoveCase{"EndThenHome", "\x1b[F\x1b[H", "record 1 of 40", 2},
                      MoveCase{"EndThenG", "Gg", "record 1 of 40", 2},
                      MoveCase{"DownPastTheEnd", "G\x1b[B\x1b[B", "record 40 of 40", 24}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewTest, TabAndShiftTabMoveByFieldAndTheHeaderShowsIt) {
  // The cursor's column header is the reversed one.
  const auto cursorHeader = [this] {
    std::string name;
    for (int c = 1; c <= shown().cols(); ++c) {
      if (shown().at(1, c).pair.style & Pair::kReverse)
        name += static_cast<char>(shown().at(1, c).ch);
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
  };
  run("\t\t");
  EXPECT_EQ(cursorHeader(), "AGE") << picture();
  run("\t\t\x1b[Z");
  EXPECT_EQ(cursorHeader(), "TOWN") << picture();
  run("\x1b[Z\x1b[D");
  EXPECT_EQ(cursorHeader(), "NAME") << picture();
  run("\t\t\t\t\t\t\t\t\t\t\t\x1b[C");
  EXPECT_EQ(cursorHeader(), "NOTE") << picture();
}

TEST_F(ViewTest, SearchFindsTheNextMatchIgnoringCaseAndMarksIt) {
  run("/cairo\r");
  // Record 3 is the first CAIRO; the cursor stays on record 1 until the search moves it.
  EXPECT_NE(status().find("record 3 of 40"), std::string::npos) << status();
  const Screen first = shown();
  // The match is marked underlined in the screens' yellow (visible without colours too).
  bool marked = false;
  for (int c = 1; c <= first.cols(); ++c) {
    const Cell& cell = first.at(8, c);  // record 7, another CAIRO, not on the cursor row
    marked =
        marked || (cell.ch == 'C' && (cell.pair.style & Pair::kUnderline) && cell.pair.fg == 14);
  }
  EXPECT_TRUE(marked) << picture();
  run("/cairo\rn");
  EXPECT_NE(status().find("record 7 of 40"), std::string::npos) << status();
  run("/cairo\rnnN");
  EXPECT_NE(status().find("record 7 of 40"), std::string::npos) << status();
  run("/cairo\rN");
  EXPECT_NE(status().find("record 39 of 40"), std::string::npos) << status();
  EXPECT_NE(status().find("went on from the last"), std::string::npos) << status();
}

TEST_F(ViewTest, ASearchThatFindsNothingSaysSo) {
  run("/zebra\r");
  EXPECT_NE(status().find("record 1 of 40"), std::string::npos) << status();
  EXPECT_NE(status().find("\"zebra\" is in no record shown"), std::string::npos) << status();
}

TEST_F(ViewTest, FilterKeepsTheRecordsThatHoldAndAnEmptyOneClearsIt) {
  run("fTOWN=OSLO\r");
  EXPECT_NE(status().find("record 1 of 10 \xB3 filtered: 10 of 40"), std::string::npos) << status();
  for (int r = 2; r <= 11; ++r) EXPECT_NE(row(r).find("OSLO"), std::string::npos) << picture();
  EXPECT_EQ(row(12).find("NAME"), std::string::npos) << picture();
  run("fTOWN=OSLO\rf\r");
  EXPECT_NE(status().find("record 1 of 40"), std::string::npos) << status();
  EXPECT_EQ(status().find("filtered"), std::string::npos) << status();
}

TEST_F(ViewTest, TheFrequencySheetCountsTheFieldEnterFiltersAndQGoesBack) {
  // TOWN (field 2): ROME, OSLO, LIMA and CAIRO ten times each, LIMA once more.
  writeFile("ANS", answerBytes(40) + recordLine(2) + "\r\n");
  run("\tF");
  ASSERT_EQ(ended_, 99);
  EXPECT_NE(row(1).find("TOWN: 4 answers in 41 records"), std::string::npos) << picture();
  EXPECT_NE(row(2).find("COUNT"), std::string::npos) << picture();
  // The most frequent first, ties in the answers' order; each with its share and a bar that
  // the largest count fills.
  EXPECT_EQ(row(3).substr(0, 24), "LIMA        11   26.8%  ") << picture();
  EXPECT_EQ(row(4).substr(0, 24), "CAIRO       10   24.4%  ") << picture();
  EXPECT_EQ(row(5).substr(0, 5), "OSLO ") << picture();
  EXPECT_EQ(row(6).substr(0, 5), "ROME ") << picture();
  const auto blocks = [&](int r) {
    const std::string text = row(r);
    return std::count(text.begin(), text.end(), '\xDB');
  };
  EXPECT_EQ(blocks(3), 56) << picture();  // to the last column
  EXPECT_EQ(blocks(4), 51) << picture();  // 10 of 11 of that
  EXPECT_TRUE(shown().at(3, 1).pair.style & Pair::kReverse) << picture();

  // s on the answer column sorts by answer; Enter on OSLO shows the table of its records.
  run("\tF\x1b[Ds"
      "jj\r");
  ASSERT_EQ(ended_, 99);
  EXPECT_NE(status().find("record 1 of 10 \xB3 filtered: 10 of 41"), std::string::npos) << status();
  for (int r = 2; r <= 11; ++r) EXPECT_NE(row(r).find("OSLO"), std::string::npos) << picture();

  // q (and ESC) go back to the table as it was, the cursor where it stood.
  run("jj\tFjq");
  ASSERT_EQ(ended_, 99);
  EXPECT_NE(status().find("record 3 of 41"), std::string::npos) << status();
  EXPECT_EQ(status().find("filtered"), std::string::npos) << status();

  // Of a filter's records; p prints the sheet.
  run("fPET=DOG\r\tFp");
  EXPECT_NE(row(1).find("TOWN: 2 answers in 20 records shown"), std::string::npos) << picture();
  ASSERT_EQ(printer_.jobs().size(), 1U);
  EXPECT_EQ(printer_.jobs()[0],
            (std::vector<std::string>{"TOWN: 20 records", "CAIRO  10  50.0%", "OSLO  10  50.0%"}));
}

TEST_F(ViewTest, TheStatsOfAFieldAreAPageOfItsFigures) {
  run("\t\tI");
  ASSERT_EQ(ended_, 99);
  const std::string page = picture();
  EXPECT_NE(page.find("AGE: stats of the records shown"), std::string::npos) << page;
  // The ages fall from 89 to 50.
  EXPECT_NE(page.find("MIN          50"), std::string::npos) << page;
  EXPECT_NE(page.find("MEDIAN       69.5"), std::string::npos) << page;
  EXPECT_NE(page.find("Q1           59.75"), std::string::npos) << page;
}

TEST_F(ViewTest, CtrlRInTheFilterPromptMakesItAPattern) {
  run("f\x12");
  EXPECT_EQ(status(), "filter: (pattern)") << status();
  run("f\x12NAME~^name1[0-9]$\r");
  EXPECT_NE(status().find("filtered: 10 of 40"), std::string::npos) << status();
  // Without it the text is looked for as it is.
  run("fNAME~^name1[0-9]$\r");
  EXPECT_NE(status().find("no record holds"), std::string::npos) << status();
}

TEST_F(ViewTest, ABadFilterIsAMessageAndNothingChanges) {
  run("fNOSUCH=1\r");
  EXPECT_NE(status().find("record 1 of 40"), std::string::npos) << status();
  EXPECT_NE(status().find("NOSUCH"), std::string::npos) << status();
}

TEST_F(ViewTest, ConditionsGivenOpenItFiltered) {
  conditions_ = {"AGE<55", "PET=CAT"};
  run("");
  // Ages 89 down to 50; under 55 are records 36 to 40, the even ones cats: 36, 38, 40.
  EXPECT_NE(status().find("filtered: 3 of 40"), std::string::npos) << status();
  EXPECT_NE(row(2).find("NAME36"), std::string::npos) << picture();
}

TEST_F(ViewTest, SortRisingFallingAndAgainToClear) {
  // By AGE, rising: the cursor stays on its record, now the last; record 40 (age 50) is first.
  run("\t\ts");
  EXPECT_NE(status().find("record 40 of 40"), std::string::npos) << status();
  EXPECT_NE(row(24).find("NAME1 "), std::string::npos) << picture();
  run("\t\tsg");
  EXPECT_NE(row(2).find("NAME40"), std::string::npos) << picture();
  EXPECT_NE(row(3).find("NAME39"), std::string::npos) << picture();
  EXPECT_NE(status().find("sort: AGE \x18"), std::string::npos) << status();
  run("\t\tsSg");
  EXPECT_NE(row(2).find("NAME1 "), std::string::npos) << picture();
  EXPECT_NE(row(3).find("NAME2 "), std::string::npos) << picture();
  EXPECT_NE(status().find("sort: AGE \x19"), std::string::npos) << status();
  run("\t\tsSS");
  EXPECT_EQ(status().find("sort"), std::string::npos) << status();
  EXPECT_NE(row(2).find("NAME1 "), std::string::npos) << picture();
}

TEST_F(ViewTest, ASortPastItsMemoryBoundSpillsAndKeepsItsOrder) {
  writeFile("ANS", answerBytes(3000));
  {
    const test::EnvSettings bound("QUILL_SORT_MEMORY", "4096");
    run("\t\tsg");
  }
  // Ages 89 down to -2909: the lowest first, the last record.
  EXPECT_NE(row(2).find("NAME3000"), std::string::npos) << picture();
  EXPECT_NE(row(3).find("NAME2999"), std::string::npos) << picture();
}

TEST_F(ViewTest, EnterShowsTheRecordAsACardWithLongAnswersWrapped) {
  writeFile("ANS", "ANN,ROME,31,CAT,,RED," + std::string(150, 'r') + ",GOLF,,OK\r\n");
  run("\r");
  // The names in a column as wide as the widest, the answers beside them.
  EXPECT_EQ(row(2), "NAME:     ANN") << picture();
  EXPECT_EQ(row(6), "FIELD 5:") << picture();
  EXPECT_EQ(row(8), "FOOD:     " + std::string(70, 'r')) << picture();
  EXPECT_EQ(row(9), std::string(10, ' ') + std::string(70, 'r')) << picture();
  EXPECT_EQ(row(10), std::string(10, ' ') + std::string(10, 'r')) << picture();
  EXPECT_EQ(row(11), "SPORT:    GOLF") << picture();
}

TEST_F(ViewTest, TheHelpPageIsMadeFromTheTableOfKeys) {
  window_ = WindowSize{60, 80};  // the whole page on one screen
  run("h");
  const std::string all = picture();
  for (const cli::ViewKey& key : cli::ViewState::tableKeys()) {
    EXPECT_NE(all.find(key.shown + "  "), std::string::npos) << key.shown << "\n" << all;
  }
}

TEST_F(ViewTest, TheScreenFollowsTheWindow) {
  terminal_.emplace();
  terminal_->type("G");
  terminal_->resize(WindowSize{10, 40});
  runScripted();
  ASSERT_EQ(shown().rows(), 10);
  ASSERT_EQ(shown().cols(), 40);
  // Still on the last record, now on the last of 8 rows.
  EXPECT_NE(status().find("record 40 of 40"), std::string::npos) << status();
  EXPECT_EQ(shown().row(), 9) << picture();
  EXPECT_NE(row(9).find("NAME40"), std::string::npos) << picture();
}

TEST_F(ViewTest, TheCursorColumnIsAlwaysWhollyShown) {
  window_ = WindowSize{10, 40};
  run("\t\t\t\t\t\t\t\t\t");  // field 10
  const std::string header = row(1);
  EXPECT_NE(header.find("NOTE"), std::string::npos) << picture();
  EXPECT_EQ(header.find("NAME"), std::string::npos) << picture();
}

TEST_F(ViewTest, EditChangesOneAnswerThroughTheRewrite) {
  const std::string before = readFile("ANS");
  run("\t\te\b\b44\r", true);
  EXPECT_EQ(ended_, 0);
  std::string expected = before;
  expected.replace(0, recordLine(1).size(), "NAME1,OSLO,44,DOG,,RED,RICE,GOLF,,OK");
  EXPECT_EQ(readFile("ANS"), expected);
  EXPECT_EQ(readFile("ANS~"), before);  // kept as quill edit keeps it
}

TEST_F(ViewTest, TheEditorRefusesACommaAndEscapeChangesNothing) {
  const std::string before = readFile("ANS");
  run("e,\x1b");
  EXPECT_EQ(terminal_->bells(), 1);
  EXPECT_EQ(readFile("ANS"), before);
  EXPECT_EQ(readFile("ANS~"), "<missing>");
}

TEST_F(ViewTest, RemoveAsksNamingTheRecordAndUndoPutsItBack) {
  const std::string before = readFile("ANS");
  run("jd");
  EXPECT_NE(status().find("remove line 2 \"NAME2\"? (y/n)"), std::string::npos) << status();
  run("jdn");
  EXPECT_EQ(readFile("ANS"), before);
  EXPECT_NE(status().find("nothing was removed"), std::string::npos) << status();
  run("jdy");
  std::string removed = before;
  removed.erase(recordLine(1).size() + 2, recordLine(2).size() + 2);
  EXPECT_EQ(readFile("ANS"), removed);
  EXPECT_NE(status().find("record 2 of 39"), std::string::npos) << status();
  writeFile("ANS", before);
  run("jdy"
      "u");
  EXPECT_EQ(readFile("ANS"), before);
  EXPECT_NE(row(3).find("NAME2 "), std::string::npos) << picture();
}

TEST_F(ViewTest, AddAppendsAFormOfTenAnswersAndUndoTakesItAway) {
  const std::string before = readFile("ANS");
  const std::string form = "aZED\rOSLO\r12\rFISH\r\rBLUE\rPIE\rGO\r\rNO\r";
  run(form);
  EXPECT_EQ(readFile("ANS"), before + "ZED,OSLO,12,FISH,,BLUE,PIE,GO,,NO\r\n");
  EXPECT_NE(status().find("record 41 of 41"), std::string::npos) << status();
  writeFile("ANS", before);
  run(form + "u");
  EXPECT_EQ(readFile("ANS"), before);
}

TEST_F(ViewTest, UndoTakesBackEveryChangeInTurn) {
  const std::string before = readFile("ANS");
  // An edit, a removal and an add, then four undos: the last has nothing left to take back.
  run("e9\rjdyaZED\r\r\r\r\r\r\r\r\r\ruuuu");
  EXPECT_EQ(readFile("ANS"), before);
  EXPECT_NE(status().find("no change of this session to undo"), std::string::npos) << status();
}

TEST_F(ViewTest, ABusyLockIsWaitedForUntilEscape) {
  const std::string before = readFile("ANS");
  const int fd = ::open("ANS", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  run("e9\r\x1b");
  EXPECT_NE(status().find("given up; nothing was changed"), std::string::npos) << status();
  EXPECT_EQ(readFile("ANS"), before);
  ::close(fd);
}

TEST_F(ViewTest, PrintSendsTheRecordOrEveryRecordShown) {
  run("jp");
  ASSERT_EQ(printer_.jobs().size(), 1U);
  EXPECT_EQ(printer_.jobs()[0],
            (std::vector<std::string>{"MATCH # 1 ", "NAME: NAME2", "TOWN: LIMA", "AGE: 88",
                                      "PET: CAT", ": ", "HAIR: RED", "FOOD: RICE", "SPORT: GOLF",
                                      "CAR: ", "NOTE: OK"}));
  run("fPET=DOG\rP");
  ASSERT_EQ(printer_.jobs().size(), 2U);
  EXPECT_EQ(printer_.jobs()[1].size(), 20U * 11U);
  EXPECT_EQ(printer_.jobs()[1][11], "MATCH # 2 ");
}

TEST_F(ViewTest, ALineThatIsNoRecordIsMarkedWithWhatCheckSays) {
  writeFile("ANS", recordLine(1) + "\r\nONLY,THREE,ITEMS\r\n" + recordLine(3) + "\r\nHALF,LINE");
  run("j");
  EXPECT_EQ(row(3).substr(0, 4), " !2 ") << picture();
  EXPECT_NE(status().find("line 2: a record of 3 items, not 10"), std::string::npos) << status();
  // The half line at the end is no record and not counted.
  run("jG");
  EXPECT_NE(status().find("record 3 of 3"), std::string::npos) << status();
  EXPECT_NE(status().find("no line end"), std::string::npos) << status();
}

TEST_F(ViewTest, AnEmptyFileShowsNoRecordAndTakesTheFirst) {
  writeFile("ANS", "");
  run("G\x1b[Bd/x\r");
  EXPECT_NE(status().find("record 0 of 0"), std::string::npos) << status();
  run("aA\rB\rC\rD\rE\rF\rG\rH\rI\rJ\r");
  EXPECT_EQ(readFile("ANS"), "A,B,C,D,E,F,G,H,I,J\r\n");
  EXPECT_NE(status().find("record 1 of 1"), std::string::npos) << status();
}

TEST_F(ViewTest, TheEditorsPromptNamesTheFieldInItsOwnGlyphs) {
  writeFile("PETS",
            "NAME\r\nTOWN\r\nAGE\r\nPET\r\n\r\nHAIR\r\nFOOD\r\nSPORT\r\nCAR\r\nCAF\x90\r\n");
  run("\t\t\t\t\t\t\t\t\te\b\bUN");
  EXPECT_EQ(status(), "CAF\x90? UN") << status();
}

TEST_F(ViewTest, ALineOfOtherThanTenItemsIsNotEdited) {
  writeFile("ANS", "A,B,C\r\n" + recordLine(2) + "\r\n");
  run("e");
  EXPECT_EQ(readFile("ANS"), "A,B,C\r\n" + recordLine(2) + "\r\n");
  EXPECT_NE(status().find("not a record of ten answers"), std::string::npos) << status();
}

TEST_F(ViewTest, BinaryJunkIsShownAndGoneThroughWithoutHarm) {
  std::string junk;
  unsigned state = 7;
  for (int i = 0; i < 200000; ++i) {
    state = state * 1103515245u + 12345u;
    junk += static_cast<char>((state >> 16) % 7 == 0 ? ',' : (state >> 8) & 0xFF);
  }
  writeFile("ANS", junk);
  window_ = WindowSize{12, 45};
  // Every key that reads the file: End, a search both ways, a filter, a sort, the card, print.
  run("G/\x01\rnN\x1b[H\tsSf~\x02\r\rqP");
  EXPECT_EQ(ended_, 99);
  EXPECT_EQ(readFile("ANS"), junk);
  for (int r = 1; r <= shown().rows(); ++r) EXPECT_LE(row(r).size(), 45U);
}

TEST_F(ViewTest, QLeavesWithTheTerminalRestored) {
  run("", true);
  EXPECT_EQ(ended_, 0);
  ASSERT_FALSE(terminal_->leaves().empty());
  EXPECT_EQ(terminal_->leaves().back(), Leave::Restore);
}

TEST_F(ViewTest, TheQuestionTakesOneKey) {
  const std::string before = readFile("ANS");
  // Any other key rings the bell and the question stays; n and ESC give up.
  run("jdx");
  EXPECT_EQ(terminal_->bells(), 1);
  EXPECT_NE(status().find("(y/n)"), std::string::npos) << status();
  for (const char* keys : {"jdn", "jd\x1b", "jdxn"}) {
    run(keys);
    EXPECT_EQ(readFile("ANS"), before) << keys;
    EXPECT_NE(status().find("nothing was removed"), std::string::npos) << keys << status();
  }
  // y removes at once; the keys after it are the table's again.
  run("jdyj");
  EXPECT_EQ(readFile("ANS").find(recordLine(2) + "\r\n"), std::string::npos);
  EXPECT_NE(status().find("record 3 of 39"), std::string::npos) << status();
}

TEST_F(ViewTest, PromptsOpenEmptyAndBringBackEntriesOnUp) {
  writeFile("ANS", answerBytes(5) + "TABBY,X,1,CAT,,,,,,\r\nMAX,X,1,DOG,,,,,,\r\n");
  run("/tabby\r/max\r");
  EXPECT_NE(status().find("record 7 of 7"), std::string::npos) << status();
  // Up twice: tabby again; Home and Ctrl-U, Ctrl-W in the line.
  run("/tabby\r/max\rgg/\x1b[A\x1b[A\r");
  EXPECT_NE(status().find("record 6 of 7"), std::string::npos) << status();
  run("/xyz\x15max\r");
  EXPECT_NE(status().find("record 7 of 7"), std::string::npos) << status();
  run("/ax\x1b[Hm\r");
  EXPECT_NE(status().find("record 7 of 7"), std::string::npos) << status();
  run("fPET=DOG\rf");
  EXPECT_EQ(status(), "filter:") << status();
}

TEST_F(ViewTest, BackwardSearchAndCountsGoWhereLessGoes) {
  run("G?cairo\r");
  EXPECT_NE(status().find("record 39 of 40"), std::string::npos) << status();
  run("G?cairo\rn");  // on, backward
  EXPECT_NE(status().find("record 35 of 40"), std::string::npos) << status();
  run("G?cairo\rnN");
  EXPECT_NE(status().find("record 39 of 40"), std::string::npos) << status();
  run("12G");
  EXPECT_NE(status().find("record 12 of 40"), std::string::npos) << status();
  run(":33\r");
  EXPECT_NE(status().find("record 33 of 40"), std::string::npos) << status();
  run("\x06\x02\x04");  // Ctrl-F, Ctrl-B, Ctrl-D
  EXPECT_NE(status().find("record 12 of 40"), std::string::npos) << status();
}

TEST_F(ViewTest, EscapeNeverLeavesAndQDoes) {
  // ESC clears a message and gives up a prompt; the keys after it still act.
  run("/zebra\r\x1b");
  EXPECT_EQ(ended_, 99);
  EXPECT_EQ(status().find("zebra"), std::string::npos) << status();
  runParts({"/ze\x1b", "j"}, true);
  EXPECT_EQ(ended_, 0);
  EXPECT_EQ(terminal_->bells(), 0);
  // An unknown key rings the bell.
  run("\x1b[24~");
  EXPECT_EQ(terminal_->bells(), 1);
  EXPECT_TRUE(terminal_->pasteMarks());
  run("", true);
  EXPECT_FALSE(terminal_->pasteMarks());
  // Ctrl-C in the table ends it as an interrupt does.
  run("\x03");
  EXPECT_EQ(ended_, 130);
}

TEST_F(ViewTest, APasteGoesIntoAPromptAsTextAndIsNeverKeysOutsideOne) {
  const std::string before = readFile("ANS");
  run("\x1b[200~X\rjdy\r\x1b[201~");
  EXPECT_EQ(readFile("ANS"), before);
  EXPECT_NE(status().find("record 1 of 40"), std::string::npos) << status();
  EXPECT_NE(status().find("a paste goes only into a prompt"), std::string::npos) << status();
  // Into the editor: its line ends left out, so Enter after it takes the line.
  run("e\x15\x1b[200~X\rjdy\r\x1b[201~\r");
  std::string expected = before;
  expected.replace(0, 5, "Xjdy");
  EXPECT_EQ(readFile("ANS"), expected);
}

TEST_F(ViewTest, ESCStopsALongSortAndTheTableStaysAsItWas) {
  writeFile("ANS", answerBytes(30000));
  workShown_ = std::chrono::milliseconds(0);   // the work looks for keys at every chance
  for (const char* stop : {"\x1b", "\x03"}) {  // ESC, Ctrl-C
    runParts({std::string("\t\ts") + stop, "j"});
    EXPECT_EQ(status().find("sort"), std::string::npos) << status();
    EXPECT_NE(status().find("record 2 of 30000"), std::string::npos) << status();
    EXPECT_NE(row(2).find("NAME1 "), std::string::npos) << picture();
  }
  // Not stopped, it sorts.
  run("\t\tsg");
  EXPECT_NE(row(2).find("NAME30000"), std::string::npos) << picture();
}

TEST_F(ViewTest, ESCWhileTheSortsPartsSortOnThreadsStopsItThere) {
  // Enough records for the sort in memory to sort its parts on threads; ESC comes at the sort's
  // first look, every record read and every part's thread begun (held until that look ends).
  writeFile("ANS", answerBytes(120000));
  workShown_ = std::chrono::milliseconds(0);
  int looks = 0;
  whileSorterWatches_ = [&] {
    if (looks++ > 0) return;
    terminal_->type("\x1b");
    terminal_->type("j");  // taken once the sort has stopped
  };
  run("\t\ts");
  EXPECT_EQ(looks, 1);
  EXPECT_NE(status().find("record 2 of 120000"), std::string::npos) << status();
  EXPECT_EQ(status().find("sort"), std::string::npos) << status();
  EXPECT_NE(row(2).find("NAME1 "), std::string::npos) << picture();
  EXPECT_NE(row(3).find("NAME2 "), std::string::npos) << picture();
  // Watched and not stopped, the same sort ends in order.
  looks = 1;
  run("\t\tsg");
  EXPECT_GT(looks, 1);
  EXPECT_NE(row(2).find("NAME120000"), std::string::npos) << picture();
}

TEST_F(ViewTest, PrintOfMoreThanAScreenAsksFirst) {
  run("P");
  EXPECT_NE(status().find("print all 40 records shown? (y/n)"), std::string::npos) << status();
  run("Pn");
  EXPECT_TRUE(printer_.jobs().empty());
  run("Py");
  ASSERT_EQ(printer_.jobs().size(), 1U);
  EXPECT_EQ(printer_.jobs()[0].size(), 40U * 11U);
}

TEST_F(ViewTest, ASecondSortKeyAndHiddenColumns) {
  // By PET, then by AGE falling within it: the cats first, the oldest cat first.
  run("\t\t\ts\x1b[D]g");
  EXPECT_NE(status().find("sort: PET \x18 AGE \x19"), std::string::npos) << status();
  EXPECT_NE(row(2).find("NAME2 "), std::string::npos) << picture();
  EXPECT_NE(row(3).find("NAME4 "), std::string::npos) << picture();
  run("\t-");
  EXPECT_EQ(row(1).find("TOWN"), std::string::npos) << picture();
  run("\t-+");
  EXPECT_NE(row(1).find("TOWN"), std::string::npos) << picture();
}

TEST_F(ViewTest, TheCardGoesToTheNextAndThePreviousRecord) {
  run("\rn");
  EXPECT_NE(row(1).find("record 2 (line 2)"), std::string::npos) << picture();
  run("\rnnN");
  EXPECT_NE(row(1).find("record 2 (line 2)"), std::string::npos) << picture();
  run("\r\x1b[B");  // Down at the card's end
  EXPECT_NE(row(1).find("record 2 (line 2)"), std::string::npos) << picture();
}

TEST_F(ViewTest, TheLineNumbersAreAsWideFromTheStartAsTheFileNeeds) {
  // About 5 MB: the first screen knows a fifth of the lines, 5 digits, the file has 6.
  writeFile("ANS", answerBytes(120000));
  run("");
  EXPECT_EQ(row(2).substr(0, 13), "     1 NAME1 ") << picture();
  run("G");
  EXPECT_EQ(row(24).substr(0, 13), "120000 NAME12") << picture();
}

TEST_F(ViewTest, CtrlZSuspendsThroughTheTerminal) {
  run("\x1a");
  EXPECT_EQ(terminal_->suspends(), 1);
}

TEST_F(ViewTest, AFieldFileOfNineLinesIsRefusedBeforeAnythingShows) {
  writeFile("PETS", "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\nI\r\n");
  ScriptedTerminal terminal("q");
  cli::ViewOptions options{"PETS", "ANS", {}, false, false, false, std::chrono::milliseconds(0),
                           {}};
  EXPECT_ANY_THROW(cli::runTableView(terminal, printer_, options));
  EXPECT_EQ(terminal.presents(), 0);
}

}  // namespace
}  // namespace quill::test
