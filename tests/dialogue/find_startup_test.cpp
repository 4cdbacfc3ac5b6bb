// The find program's start-up and look-up menu against a scripted keyboard: the screens as rows
// and colours, the empty-file messages, the menu's dispatch, the change of files and the fault
// trap.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "find_fixture.h"

namespace quill::test {
namespace {

// Pass no negative count: the cast would turn it into a huge length and the string constructor
// would throw.
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Covers rows 1 and 2 cell by cell, colours included. The label fills columns 30 to 49, and its
// shadow lies one column to the left and one row down, in columns 29 to 48 of row 2. From column
// 49 that row must be back in the plain screen colours.
void expectTitleBanner(const Screen& s) {
  EXPECT_EQ(cellsText(s, 1, 29, 21), "\xDC QUILLORANT ver.2.1 ");
  EXPECT_TRUE(allInPair(s, 1, 29, 1, kShadowPair));
  EXPECT_TRUE(allInPair(s, 1, 30, 20, kLabelPair));
  EXPECT_EQ(cellsText(s, 2, 29, 20), std::string(20, '\xDF'));
  EXPECT_TRUE(allInPair(s, 2, 29, 20, kShadowPair));
  EXPECT_TRUE(allInPair(s, 2, 49, 32, kScreenPair));
}

TEST(FindStartUp, ScreenRowsUpToThePressAnyKeyWait) {
  FindRun f;
  f.write({numbered("ANN")});
  f.type("PETS\rANSWERS\r");
  f.runToWait();
  const Screen& s = f.screen();
  expectTitleBanner(s);
  // The free rowText drops trailing blanks, so the label's last blank is missing here; the banner
  // check above has already compared it as a cell. The screen's own rowText member returns the
  // full 80 columns.
  EXPECT_EQ(rowText(s, 1), std::string(28, ' ') + "\xDC QUILLORANT ver.2.1");
  const std::string rows[] = {
      "",
      "",
      "This program is realy pretty self explanatory, but remember that Quillorant",
      "2.1 is case sensitive so type the name just like you did in the",
      "answer database mode.",
      "",
      "NAME OF FIELD FILE? PETS",
      "NAME OF ANSWER FILE? ANSWERS",
  };
  for (int r = 3; r <= 10; ++r) EXPECT_EQ(f.row(r), rows[r - 3]) << "row " << r;
  for (int r = 11; r <= 25; ++r) {
    // Row 22 holds the key prompt and is checked on its own below.
    if (r != 22) {
      EXPECT_EQ(f.row(r), "") << "row " << r;
    }
  }
  EXPECT_EQ(f.row(22), blanks(49) + "PRESS ANY KEY");
  for (int r = 3; r <= 25; ++r) EXPECT_TRUE(allInPair(s, r, 1, 80, kScreenPair)) << "row " << r;
  // What the terminal was last given must equal the program's screen, so no drawing is still
  // pending when the wait begins.
  EXPECT_EQ(f.h.terminal.shown(), s);
}

// The message comes on the row after the last question asked. An empty field file is noticed
// before the second question, so its message is on row 10; an empty answer file is noticed after
// both questions, on row 11.
TEST(FindStartUp, EmptyFileMessageWaitsForAKeyAndReturnsToTheMenu) {
  const struct {
    const char* what;
    std::string fieldFile;
    std::string answerFile;
    const char* keys;
    int row;
    std::string message;
  } cases[] = {
      {"empty field file", "", answerFileBytes({numbered("ANN")}), "PETS\r", 10,
       "THERE IS NO INFO IN PETS!"},
      {"empty answer file", fieldFileBytes(kNames), "", "PETS\rANSWERS\r", 11,
       "THERE IS NO INFO IN ANSWERS!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FindRun f;
    writeFile("PETS", c.fieldFile);
    writeFile("ANSWERS", c.answerFile);
    f.type(c.keys);
    // Without a key the message stays up: the dialogue waits.
    f.runToWait();
    EXPECT_EQ(f.row(c.row), c.message);
    EXPECT_EQ(f.row(c.row + 1), "");
    // This wait shows no PRESS ANY KEY prompt, unlike the one that ends a normal start-up.
    EXPECT_EQ(f.row(22), "");

    // A second run with the same files and one more key shows that the key ends the wait, that it
    // is consumed, and that the message is still on the screen at the hand-over.
    FindRun again;
    writeFile("PETS", c.fieldFile);
    writeFile("ANSWERS", c.answerFile);
    again.type(std::string(c.keys) + "x");
    expectHandOver(again.run(), "QX2");
    EXPECT_TRUE(again.h.terminal.used());
    EXPECT_EQ(again.row(c.row), c.message);
  }
}

TEST(FindStartUp, DoneAtTheFirstQuestionReturnsToTheMenuOtherCasesNameAFile) {
  FindRun f;
  f.type("DONE\r");
  expectHandOver(f.run(), "QX2");
  EXPECT_TRUE(f.h.terminal.used());

  // Before the answer file is opened no trap is armed: a fault ends the program with its message.
  for (const char* reply : {"done", "Done", "DONE ", " DONE"}) {
    SCOPED_TRACE(reply);
    FindRun g;
    g.type(std::string(reply) + "\r");
    // A plain try block is used because the message is checked as well as the type. ADD_FAILURE
    // records a failure without throwing, so the handler below cannot hide a run that returns
    // normally.
    try {
      g.run();
      ADD_FAILURE() << "no fault";
    } catch (const Fault& fault) {
      EXPECT_NE(std::string(fault.what()).find(quotedName(reply)), std::string::npos) << fault.what();
    }
  }
}

TEST(FindStartUp, FaultsBeforeTheTrapIsArmedLeaveRunFind) {
  // A field file of nine names runs out before the tenth.
  FindRun f;
  std::string nine = fieldFileBytes(kNames);
  // Cuts the file where the tenth name starts, which leaves nine complete lines. This relies on
  // NOTE being the last of kNames: if it were absent, rfind would give npos and resize would
  // throw.
  nine.resize(nine.rfind("NOTE"));
  writeFile("PETS", nine);
  f.type("PETS\r");
  EXPECT_THROW(f.run(), Fault);
}

TEST(FindStartUp, FaultsAfterTheAnswerFileQuestionHandOverToError) {
  const struct {
    const char* what;
    std::optional<std::string> answerFile;  // none: no such file
  } cases[] = {
      {"missing answer file", std::nullopt},
      {"answer file of fewer than ten items", "a,b,c\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FindRun f;
    writeFile("PETS", fieldFileBytes(kNames));
    // No file at all is a different case from an empty one: an empty answer file gives the message
    // and the return to the menu tested above, not a fault.
    if (c.answerFile) writeFile("ANSWERS", *c.answerFile);
    f.type("PETS\rANSWERS\r");
    expectError(f.run(), "\"ANSWERS\"");
    EXPECT_TRUE(f.h.terminal.used());
  }
}

TEST(FindLookUpMenu, RowsAndColours) {
  FindRun f;
  f.open({numbered("ANN")});
  f.runToWait();
  const Screen& s = f.screen();
  expectTitleBanner(s);
  EXPECT_EQ(f.row(3), "");
  EXPECT_EQ(f.row(4), "");
  EXPECT_EQ(cellsText(s, 5, 35, 9), "\xDC \xCDMENU\xCD ");
  EXPECT_TRUE(allInPair(s, 5, 35, 1, kShadowPair));
  EXPECT_TRUE(allInPair(s, 5, 36, 8, kLabelPair));
  EXPECT_EQ(f.row(6), blanks(34) + std::string(9, '\xDF'));
  EXPECT_TRUE(allInPair(s, 6, 35, 9, kShadowPair));
  EXPECT_TRUE(allInPair(s, 6, 44, 37, kScreenPair));

  // Row 7 is 22 blanks in the menu lines' yellow.
  EXPECT_TRUE(allInPair(s, 7, 1, 22, kMenuLinePair));
  EXPECT_TRUE(allInPair(s, 7, 23, 58, kScreenPair));
  const std::string lines[] = {
      "{A} Look up by NAME", "{B} Look up by TOWN",     "{C} Look up by AGE",
      "{D} Look up by PET",  "{E} Look up by ",         "{F} Look up by HAIR",
      "{G} Look up by FOOD", "{H} Look up by SPORT",    "{I} Look up by CAR",
      "{J} Look up by NOTE", "{K} Look up all ANSWERs", "{L} CHANGE DATA FILES",
      "{M} QUIT TO MENU",
  };
  for (int r = 8; r <= 20; ++r) {
    const std::string& line = lines[r - 8];
    // The 22 blanks and the 58 columns after them make up the full row of 80, so this also proves
    // that nothing follows the line's text.
    EXPECT_EQ(s.rowText(r), blanks(22) + line + blanks(58 - static_cast<int>(line.size())));
    // The yellow ends with the printed text, not at the edge of the screen. For {E} the line is 15
    // characters, so columns 1 to 37 are yellow and column 38 is not.
    const int printed = 22 + static_cast<int>(line.size());
    EXPECT_TRUE(allInPair(s, r, 1, printed, kMenuLinePair)) << "row " << r;
    EXPECT_TRUE(allInPair(s, r, printed + 1, 80 - printed, kScreenPair)) << "row " << r;
  }
  // The empty name leaves its line ending in the blank after "by", printed in yellow.
  EXPECT_TRUE(allInPair(s, 12, 37, 1, kMenuLinePair));
  EXPECT_TRUE(allInPair(s, 12, 38, 1, kScreenPair));

  EXPECT_EQ(f.row(21), "");
  EXPECT_TRUE(allInPair(s, 21, 1, 80, kScreenPair));
  EXPECT_EQ(s.rowText(22).substr(0, kChoiceQuestion.size()), kChoiceQuestion);
  EXPECT_TRUE(allInPair(s, 22, 1, 80, kScreenPair));
  EXPECT_EQ(s.row(), 22);
  // The cursor waits in the column right after the question, where the reply will be echoed.
  EXPECT_EQ(s.col(), static_cast<int>(kChoiceQuestion.size()) + 1);
}

// The indent and "{A} Look up by " take 37 columns. A name of 43 fills row 8 to column 80 exactly
// and must not cause an empty row, so {B} stays on row 9. A name of 44 puts one character on row 9
// and moves {B} to row 10.
TEST(FindLookUpMenu, ALongFieldNameWrapsAndMovesLaterRowsDown) {
  const struct {
    std::size_t length;
    int rowOfB;
  } cases[] = {{43, 9}, {44, 10}, {50, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    FieldNames names = kNames;
    names[0] = std::string(c.length, 'N');
    FindRun f;
    f.open({numbered("ANN")}, names);
    f.runToWait();
    const std::string line = blanks(22) + "{A} Look up by " + names[0];
    EXPECT_EQ(f.row(8), line.substr(0, 80));
    // At exactly 80 characters nothing wraps and row 9 already belongs to {B}, so the remainder is
    // checked only for longer lines.
    if (line.size() > 80) {
      EXPECT_EQ(f.row(9), line.substr(80));
    }
    EXPECT_EQ(f.row(c.rowOfB), blanks(22) + "{B} Look up by TOWN");
    EXPECT_EQ(f.row(c.rowOfB + 11), blanks(22) + "{M} QUIT TO MENU");
    EXPECT_EQ(f.row(c.rowOfB + 12), "");
    EXPECT_EQ(f.row(c.rowOfB + 13), "CHOICE (A-J (CAPS ONLY)?");
  }
}

TEST(FindLookUpMenu, ChoicesPickTheirFieldAndEveryOtherReplyPicksField1) {
  // The record's answers are F1 to F10, so the search text "Fk" matches in field k only, and
  // the printer-or-screen question comes only when the look-up is by field k.
  Record record;
  // Look-ups compare whole answers, so "F1" does not also match the "F10" of field 10.
  for (std::size_t k = 0; k < record.size(); ++k) record[k] = "F" + std::to_string(k + 1);
  // K, L and M are left out because they do something other than a look-up by field. "MM" and "B "
  // show that a letter counts only when it is the entire reply.
  const struct {
    const char* reply;
    int field;
  } cases[] = {{"A", 1},  {"B", 2}, {"C", 3}, {"D", 4},  {"E", 5},  {"F", 6},
               {"G", 7},  {"H", 8}, {"I", 9}, {"J", 10}, {"a", 1},  {"n", 1},
               {"AB", 1}, {"", 1},  {"N", 1}, {"j", 1},  {"B ", 1}, {"MM", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.reply)));
    FindRun f;
    f.open({record});
    f.type(std::string(c.reply) + "\rF" + std::to_string(c.field) + "\r");
    f.runToWait();
    EXPECT_EQ(f.row(23), "LISTED UNDER ANSWER:F" + std::to_string(c.field));
    EXPECT_EQ(f.screen().rowText(24).substr(0, kReportQuestion.size()), kReportQuestion);
  }
}

TEST(FindLookUpMenu, KListsWithoutASearchQuestionAndMReturnsToTheMenu) {
  FindRun f;
  f.open({numbered("ANN")});
  f.type("K\r");
  f.runToWait();
  EXPECT_EQ(f.row(22), "CHOICE (A-J (CAPS ONLY)? K");
  // The report question takes row 23, where a look-up by field would ask for its search text.
  EXPECT_EQ(f.screen().rowText(23).substr(0, kReportQuestion.size()), kReportQuestion);

  FindRun m;
  m.open({numbered("ANN")});
  m.type("M\r");
  expectHandOver(m.run(), "QX2");
  EXPECT_TRUE(m.h.terminal.used());
}

TEST(FindChangeFiles, LStartsAgainWithNewFiles) {
  FieldNames other = kNames;
  other[0] = "OWNER";
  // Leaves the run at the key wait of the second start-up screen. The three runs below share these
  // keys and each goes on to a later point.
  const auto changeFiles = [&other](FindRun& f) {
    f.open({numbered("ANN")});
    writeFile("OTHER", fieldFileBytes(other));
    writeFile("MORE", answerFileBytes({numbered("BOB")}));
    f.type("L\rOTHER\rMORE\r");
  };
  FindRun f;
  changeFiles(f);
  f.runToWait();
  // The whole start-up screen again, with both questions.
  expectTitleBanner(f.screen());
  EXPECT_EQ(f.row(5),
            "This program is realy pretty self explanatory, but remember that Quillorant");
  EXPECT_EQ(f.row(9), "NAME OF FIELD FILE? OTHER");
  EXPECT_EQ(f.row(10), "NAME OF ANSWER FILE? MORE");
  EXPECT_EQ(f.row(22), blanks(49) + "PRESS ANY KEY");

  // The menu shows the new names and the look-up reads the new answer file.
  FindRun g;
  changeFiles(g);
  g.type(" ");
  g.runToWait();
  EXPECT_EQ(g.row(8), blanks(22) + "{A} Look up by OWNER");

  FindRun h;
  changeFiles(h);
  // The leading blank answers the key wait. BOB is only in MORE and OWNER only in OTHER, so the
  // report below proves that both new files are in use.
  h.type(" A\rBOB\rs\r");
  h.runToWait();
  EXPECT_EQ(h.row(1), "MATCH # 1");
  EXPECT_EQ(h.row(2), "OWNER: BOB");
}

// The first and second cases would leave run() as an exception at the first start-up, as the tests
// above show. After L they must come back as a hand-over to ERROR that names the file.
TEST(FindChangeFiles, AfterLTheTrapIsArmedFromTheFirstQuestion) {
  const struct {
    const char* what;
    const char* keys;
    const char* faultPart;
  } cases[] = {
      {"missing field file", "L\rNOSUCH\r", "\"NOSUCH\""},
      {"field file of nine names", "L\rNINE\r", "\"NINE\""},
      {"missing answer file", "L\rPETS\rNOSUCH\r", "\"NOSUCH\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FindRun f;
    f.open({numbered("ANN")});
    writeFile("NINE", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n");
    f.type(c.keys);
    expectError(f.run(), c.faultPart);
    EXPECT_TRUE(f.h.terminal.used());
  }
}

TEST(FindChangeFiles, DoneAndEmptyFilesAfterLReturnToTheMenu) {
  FindRun done;
  done.open({numbered("ANN")});
  done.type("L\rDONE\r");
  expectHandOver(done.run(), "QX2");

  FindRun empty;
  empty.open({numbered("ANN")});
  writeFile("EMPTY", "");
  // The final x answers the wait under the empty-file message; without it the run would stop there
  // instead of handing over.
  empty.type("L\rPETS\rEMPTY\rx");
  expectHandOver(empty.run(), "QX2");
  EXPECT_EQ(empty.row(11), "THERE IS NO INFO IN EMPTY!");
}

TEST(FindChangeFiles, TheMenuComesBackAfterEachLookUpWithTheSameNames) {
  FindRun f;
  f.open({numbered("ANN")});
  // No answer is "nobody", so there is no report question, and the blank after each search answers
  // the wait that follows the closing message.
  f.type("A\rnobody\r B\rnobody\r ");
  f.runToWait();
  EXPECT_EQ(f.row(8), blanks(22) + "{A} Look up by NAME");
  // {J} is nine lines below {A}, so finding it on row 17 shows that the redrawn menu has kept its
  // layout down to the tenth name.
  EXPECT_EQ(f.row(17), blanks(22) + "{J} Look up by NOTE");
  EXPECT_EQ(f.screen().rowText(22).substr(0, kChoiceQuestion.size()), kChoiceQuestion);
}

}  // namespace
}  // namespace quill::test
