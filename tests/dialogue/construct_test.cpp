// The construct dialogue run on a scripted keyboard in a temporary folder: its screens, the
// field file it writes and the hand-overs it returns.
#include "construct.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "harness.h"
#include "terminal/terminal.h"

namespace quill {
namespace {

using test::Harness;
using test::readFile;
using test::rowText;

const std::string kQuestion = "WOULD YOU LIKE TO CONTINUE (Y/N (CAPS ONLY))? ";
const std::string kFileQuestion = "WHAT IS THE FILENAME YOU WOULD LIKE TO SAVE THE FILE UNDER?";
const std::string kFinalMessage =
    "  THE MAX NUMBER OF TOPICS HAS BEEN REACHED, PRESS ANY KEY TO RETURN TO MENU";

constexpr Pair kScreenPair{15, 1};
constexpr Pair kBannerPair{15, 4};
constexpr Pair kShadowPair{0, 1};

// Ten field names as typed: each ended by Enter.
std::string typed(const std::vector<std::string>& names) {
  std::string keys;
  for (const std::string& name : names) keys += name + "\r";
  return keys;
}

void expectBanner(const Screen& screen) {
  EXPECT_EQ(test::cellsText(screen, 1, 26, 21), "\xDC QUILLORANT ver.2.1 ");
  EXPECT_TRUE(test::allInPair(screen, 1, 27, 20, kBannerPair));
  EXPECT_EQ(screen.at(1, 26).pair, kShadowPair);
  EXPECT_EQ(test::cellsText(screen, 2, 26, 20), std::string(20, '\xDF'));
  EXPECT_TRUE(test::allInPair(screen, 2, 26, 20, kShadowPair));
  EXPECT_EQ(rowText(screen, 2), std::string(25, ' ') + std::string(20, '\xDF'));
}

TEST(ConstructWelcome, ScreenShowsBannerTextAndQuestion) {
  Harness h;
  h.terminal.type("N\r");
  runConstruct(h.console, h.files);
  const Screen& s = h.screen();
  expectBanner(s);
  EXPECT_EQ(rowText(s, 3), "");
  EXPECT_EQ(rowText(s, 4),
            "Welcome to QX.  To continue please follow the prompts as they are given, if");
  // The raw row keeps its trailing blanks, so the 79 compared cells include the blank after
  // "only".
  EXPECT_EQ(s.rowText(5).substr(0, 79),
            "you would like an extension please add it in the filename.  And remember, only ");
  EXPECT_EQ(rowText(s, 6), "ten fields are given, try to add everything you think you will need!");
  EXPECT_EQ(rowText(s, 7), kQuestion + "N");
  EXPECT_TRUE(test::rowsInPair(s, 3, 25, kScreenPair)) << test::dump(s);
}

struct WelcomeCase {
  std::string keys;
  int lastQuestionRow;  // the row of the reply that decides
  bool goesOn;          // "Y": the construct screen follows
  friend void PrintTo(const WelcomeCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.keys);
  }
};

class ConstructWelcomeReplies : public ::testing::TestWithParam<WelcomeCase> {};

// A case that goes on has to end in SessionEnded, since its keys stop at the file-name question;
// the other cases return and their screen is checked row by row.
TEST_P(ConstructWelcomeReplies, OnlyExactYAndNDecideOtherRepliesAskAgainOnTheNextRow) {
  const WelcomeCase& c = GetParam();
  Harness h;
  h.terminal.type(c.keys);
  if (c.goesOn) {
    // The script ends at the file-name question.
    EXPECT_THROW(runConstruct(h.console, h.files), SessionEnded);
    // The question on row 5 shows that the screen was drawn anew; row 7 stays empty because no
    // field is asked for before the file has a name.
    EXPECT_EQ(rowText(h.screen(), 5), kFileQuestion);
    EXPECT_EQ(rowText(h.screen(), 7), "");
    return;
  }
  const Next next = runConstruct(h.console, h.files);
  EXPECT_EQ(next.program, "QX2");
  const Screen& s = h.screen();
  // Each refused reply takes one row: "y\rn\rYES\rNO\r\rN\r" has five of them, on rows 7 to 11,
  // the empty one included, and its N lands on row 12. The comparison stops at the question's
  // length because the refused reply stands behind it.
  for (int row = 7; row < c.lastQuestionRow; ++row) {
    EXPECT_EQ(s.rowText(row).substr(0, kQuestion.size()), kQuestion) << "row " << row;
  }
  EXPECT_EQ(rowText(s, c.lastQuestionRow), kQuestion + "N");
  EXPECT_EQ(rowText(s, c.lastQuestionRow + 1), "OK Bye!");
  EXPECT_EQ(rowText(s, c.lastQuestionRow + 2), "");
  // After a refused reply the question is simply asked again; the bell stays silent, unlike for a
  // comma in a field name.
  EXPECT_EQ(h.terminal.bells(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ConstructWelcomeReplies,
                         ::testing::Values(WelcomeCase{"N\r", 7, false},
                                           WelcomeCase{"Y\r", 7, true},
                                           WelcomeCase{"y\rn\rYES\rNO\r\rN\r", 12, false},
                                           WelcomeCase{"y\rYES\r\rY\r", 10, true},
                                           WelcomeCase{" N\rN \rN\r", 9, false}),
                         [](const auto& info) {
                           // The replies typed, as a test name: "y_n_YES_NO__N_".
                           std::string name;
                           for (const char c : std::string(info.param.keys)) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           // The index keeps names apart when two key strings map to the same
                           // text; "N\r" as the first case gives "N_0".
                           return name + std::to_string(info.index);
                         });

TEST(ConstructWelcome, ManyOtherRepliesScrollTheBannerAway) {
  Harness h;
  std::string keys;
  // The 21 questions start on row 7 and would need rows 7 to 27, the goodbye row 28 and its line
  // end row 29. On 25 rows that makes four scrolls, so the last question ends up on row 23 and the
  // two banner rows are gone.
  for (int i = 0; i < 20; ++i) keys += "y\r";
  h.terminal.type(keys + "N\r");
  EXPECT_EQ(runConstruct(h.console, h.files).program, "QX2");
  const Screen& s = h.screen();
  // The line end after "OK Bye!" on the bottom row scrolls once more.
  EXPECT_EQ(rowText(s, 23), kQuestion + "N");
  EXPECT_EQ(rowText(s, 24), "OK Bye!");
  EXPECT_EQ(rowText(s, 25), "");
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(s.rowText(row).find("QUILLORANT"), std::string::npos) << test::dump(s);
  }
}

TEST(ConstructHandOver, GoodbyePausesThenHandsOverInLowerCaseWithoutAFile) {
  Harness h;
  h.terminal.type("N\r");
  const Next next = runConstruct(h.console, h.files);
  EXPECT_EQ(next.kind, Next::Kind::HandOver);
  EXPECT_EQ(next.program, "QX2");
  EXPECT_FALSE(next.fault.has_value());
  // The scripted terminal records pauses; the size is asserted first because the next line indexes
  // the list.
  ASSERT_EQ(h.terminal.sleeps().size(), 1u);
  EXPECT_EQ(h.terminal.sleeps()[0], std::chrono::milliseconds(1000));
  // The goodbye was on the terminal during the pause.
  EXPECT_EQ(rowText(h.terminal.shown(), 8), "OK Bye!");
  EXPECT_TRUE(std::filesystem::is_empty(h.dir.path()));
}

TEST(ConstructHandOver, AnyKeyAfterTheFinalMessageHandsOverToQX2) {
  // The three bytes of "\x1b[A" are one key: used() below fails if a part of the sequence is left
  // over. A plain "\x1b" has to count as a key too.
  for (const std::string key : {"x", "\x1b", "\x1b[A", "\r"}) {
    Harness h;
    h.terminal.type("Y\rPETS\r" + typed(std::vector<std::string>(10, "F")));
    h.terminal.type(key);
    const Next next = runConstruct(h.console, h.files);
    EXPECT_EQ(next.kind, Next::Kind::HandOver);
    EXPECT_EQ(next.program, "QX2");
    EXPECT_FALSE(next.fault.has_value());
    EXPECT_TRUE(h.terminal.used());
    // The pause belongs to the goodbye after N, not to this way out.
    EXPECT_TRUE(h.terminal.sleeps().empty());
  }
}

TEST(ConstructHandOver, FileThatCannotBeCreatedHandsOverToError) {
  // Three ways to make the create fail: a folder that does not exist, no name at all, and a name
  // that is itself a folder.
  for (const std::string name : {"missing/PETS", "", "."}) {
    Harness h;
    h.terminal.type("Y\r" + name + "\r");
    const Next next = runConstruct(h.console, h.files);
    EXPECT_EQ(next.program, "error") << name;
    ASSERT_TRUE(next.fault.has_value());
    EXPECT_NE(next.fault->find(name), std::string::npos) << *next.fault;
    // Nothing more was asked.
    EXPECT_EQ(rowText(h.screen(), 7), "");
  }
}

TEST(ConstructFile, ExistsEmptyBeforeTheFirstFieldIsAsked) {
  Harness h;
  // Old content proves that the file is emptied as soon as its name is entered, without a
  // question, and not when the first field arrives.
  test::writeFile("PETS", "OLD CONTENT OF ANOTHER FILE\r\n");
  h.terminal.type("Y\rPETS\r");
  EXPECT_THROW(runConstruct(h.console, h.files), SessionEnded);
  EXPECT_EQ(readFile(h.dir.path() / "PETS"), "");
  EXPECT_EQ(rowText(h.screen(), 7), "FIELD #1?");
}

TEST(ConstructFile, StopAfterThreeFieldsKeepsTheThreeLines) {
  Harness h;
  // The script ends at field 4. A run broken off there loses none of the names entered, and the
  // empty one still takes a line of its own, which keeps the later names at their field number.
  h.terminal.type("Y\rPETS\rA\r\rC\r");
  EXPECT_THROW(runConstruct(h.console, h.files), SessionEnded);
  EXPECT_EQ(readFile(h.dir.path() / "PETS"), "A\r\n\r\nC\r\n");
}

TEST(ConstructFile, TenNamesAreWrittenByteForByte) {
  Harness h;
  // The old file is longer than the new one, so bytes left over from it would show up in the
  // comparison.
  test::writeFile("PETS.DAT", std::string(500, 'x'));
  // Typed as UTF-8 glyphs: é 0x82, Ç 0x80, ░ 0xB0, █ 0xDB, α 0xE0, ■ 0xFE.
  const std::vector<std::string> names = {"NAME",
                                          "",
                                          "  TWO BLANKS  ",
                                          "\"QUOTED\" 'TOO'",
                                          "caf\xC3\xA9",
                                          "\xC3\x87\xE2\x96\x91\xE2\x96\x88\xCE\xB1\xE2\x96\xA0",
                                          "",
                                          "DONE",
                                          "NAME",
                                          "10"};
  h.terminal.type("Y\rPETS.DAT\r" + typed(names) + "k");
  const Next next = runConstruct(h.console, h.files);
  EXPECT_EQ(next.program, "QX2");
  EXPECT_EQ(readFile(h.dir.path() / "PETS.DAT"),
            "NAME\r\n\r\n  TWO BLANKS  \r\n\"QUOTED\" 'TOO'\r\ncaf\x82\r\n"
            "\x80\xB0\xDB\xE0\xFE\r\n\r\nDONE\r\nNAME\r\n10\r\n");
}

TEST(ConstructFile, TenEmptyNamesGiveTwentyBytes) {
  Harness h;
  h.terminal.type("Y\rEMPTY\r" + std::string(10, '\r') + " ");
  EXPECT_EQ(runConstruct(h.console, h.files).program, "QX2");
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += "\r\n";
  EXPECT_EQ(readFile(h.dir.path() / "EMPTY"), expected);
}

TEST(ConstructFile, CommaKeyIsRefusedInANameAndRingsTheBell) {
  Harness h;
  // The comma is dropped and typing goes on, so "A,B" gives "AB". Nine Enters fill the other
  // fields and k answers the final message.
  h.terminal.type("Y\rPETS\rA,B\r" + std::string(9, '\r') + "k");
  EXPECT_EQ(runConstruct(h.console, h.files).program, "QX2");
  EXPECT_EQ(readFile(h.dir.path() / "PETS").substr(0, 4), "AB\r\n");
  EXPECT_EQ(h.terminal.bells(), 1);
}

TEST(ConstructScreen, RowsOfTheConstructScreen) {
  Harness h;
  std::vector<std::string> names;
  // NAME1 to NAME9 have five characters and NAME10 has six; with ten line ends of two bytes the
  // file is 45 + 6 + 20 = 71 bytes long, which the last check expects.
  for (int n = 1; n <= 10; ++n) names.push_back("NAME" + std::to_string(n));
  h.terminal.type("Y\rPETS\r" + typed(names));
  // The script ends at the key wait, with the final message shown.
  EXPECT_THROW(runConstruct(h.console, h.files), SessionEnded);
  const Screen& s = h.terminal.shown();
  expectBanner(s);
  EXPECT_EQ(rowText(s, 3), "");
  EXPECT_EQ(rowText(s, 4), "");
  EXPECT_EQ(rowText(s, 5), kFileQuestion + " PETS");
  EXPECT_EQ(s.at(5, 61).ch, 'P');
  EXPECT_EQ(rowText(s, 6), "");
  // Field n is asked on row 6 + n, so field 1 is on row 7 and field 10 on row 16, and the final
  // message follows after an empty row.
  for (int n = 1; n <= 10; ++n) {
    EXPECT_EQ(rowText(s, 6 + n), "FIELD #" + std::to_string(n) + "? NAME" + std::to_string(n));
  }
  EXPECT_EQ(rowText(s, 17), "");
  EXPECT_EQ(rowText(s, 18), kFinalMessage);
  EXPECT_EQ(rowText(s, 19), "");
  EXPECT_TRUE(test::rowsInPair(s, 3, 25, kScreenPair)) << test::dump(s);
  // The file is closed before the key wait: all ten lines are in it.
  EXPECT_EQ(readFile(h.dir.path() / "PETS").size(), 5u * 9 + 6 + 20);
}

}  // namespace
}  // namespace quill
