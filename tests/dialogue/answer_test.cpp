// The answer dialogue run on a scripted keyboard in a temporary folder: its screens, the record
// lines it appends and the hand-overs it returns.
#include "answer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "base/fault.h"
#include "harness.h"
#include "terminal/terminal.h"

namespace quill {
namespace {

using test::Harness;
using test::readFile;
using test::rowText;

// The field names NAME, TOWN, AGE, PET, an empty name, HAIR, FOOD, SPORT, CAR and NOTE.
const std::string kFieldFile =
    "NAME\r\nTOWN\r\nAGE\r\nPET\r\n\r\nHAIR\r\nFOOD\r\nSPORT\r\nCAR\r\nNOTE\r\n";
const std::vector<std::string> kNames = {"NAME", "TOWN", "AGE",   "PET", "",
                                         "HAIR", "FOOD", "SPORT", "CAR", "NOTE"};
const std::string kChangeQuestion = "WOULD YOU LIKE TO CHANGE AN ENTRY (Y/N CAPS ONLY)?";

constexpr Pair kScreenPair{15, 1};
constexpr Pair kBannerPair{15, 4};
constexpr Pair kShadowPair{0, 1};

// The keys of the start-up screen: field file PETS, answer file ANS, then a key.
const std::string kStart = "PETS\rANS\r ";

// Replies typed one after another, each ended by Enter.
std::string typed(const std::vector<std::string>& replies) {
  std::string keys;
  for (const std::string& reply : replies) keys += reply + "\r";
  return keys;
}

// The ten answers ANN, ROME, 31, CAT, an empty one, RED, RICE, GOLF, an empty one and OK.
const std::vector<std::string> kAnn = {"ANN", "ROME", "31",   "CAT", "",
                                       "RED", "RICE", "GOLF", "",    "OK"};
const std::string kAnnLine = "ANN,ROME,31,CAT,,RED,RICE,GOLF,,OK\r\n";

// A fixture with the field file PETS in the current folder.
class AnswerTest : public ::testing::Test {
 protected:
  // h_ is a member and so is built before this body runs; its temporary folder is the current one
  // by then, and the bare name PETS lands in it.
  AnswerTest() { test::writeFile("PETS", kFieldFile); }

  // A script that runs out makes the dialogue throw SessionEnded, and run lets it through. Tests
  // use this to stop at a chosen prompt and look at the screen and the file as they stand there.
  Next run(const std::string& keys) {
    h_.terminal.type(keys);
    return runAnswer(h_.console, h_.files);
  }
  // For a file that is not there readFile gives a marker text, so a result of "" means that ANS
  // exists and is empty.
  std::string answers() const { return readFile(h_.dir.path() / "ANS"); }

  Harness h_;
};

// Rows and columns count from 1. The shadow cell takes column 26 of row 1 and the title columns 27
// to 46, while the strip in row 2 covers columns 26 to 45, one column further left.
void expectBanner(const Screen& screen) {
  EXPECT_EQ(test::cellsText(screen, 1, 26, 21), "\xDC QUILLORANT ver.2.1 ");
  EXPECT_EQ(rowText(screen, 1), std::string(25, ' ') + "\xDC QUILLORANT ver.2.1");
  EXPECT_TRUE(test::allInPair(screen, 1, 27, 20, kBannerPair));
  EXPECT_EQ(screen.at(1, 26).pair, kShadowPair);
  EXPECT_EQ(rowText(screen, 2), std::string(25, ' ') + std::string(20, '\xDF'));
  EXPECT_TRUE(test::allInPair(screen, 2, 26, 20, kShadowPair));
}

TEST_F(AnswerTest, StartUpScreenRows) {
  // The script ends at the key wait.
  EXPECT_THROW(run("PETS\rANS\r"), SessionEnded);
  const Screen& s = h_.terminal.shown();
  expectBanner(s);
  EXPECT_EQ(rowText(s, 3), "");
  EXPECT_EQ(rowText(s, 4), "");
  EXPECT_EQ(rowText(s, 5),
            "NOTE:THE NAME OF YOUR ANSWER FILE CAN'T BE THE SAME NAME AS YOUR FIELD FILE.");
  // Screen's own rowText keeps the blanks at the end of a row, which the helper drops. The first
  // 75 cells are compared so that the two blanks after AT count.
  EXPECT_EQ(s.rowText(6).substr(0, 75),
            "ALSO REMEMBER THAT TO EXIT BACK TO THE ORIGINAL MENU TYPE DONE IN CAPS AT  ");
  EXPECT_EQ(rowText(s, 7), "THE FIRST FILED PROMPT.");
  EXPECT_EQ(rowText(s, 8), "");
  EXPECT_EQ(rowText(s, 9), "NAME OF FIELD FILE? PETS");
  EXPECT_EQ(rowText(s, 10), "NAME OF ANSWER FILE? ANS");
  for (int row = 11; row <= 25; ++row) {
    if (row != 22) {
      EXPECT_EQ(rowText(s, row), "") << "row " << row;
    }
  }
  EXPECT_EQ(rowText(s, 22), std::string(59, ' ') + "PRESS A KEY");
  EXPECT_EQ(s.row(), 23);
  EXPECT_TRUE(test::rowsInPair(s, 3, 25, kScreenPair)) << test::dump(s);
  // The answer file was created at once, empty.
  EXPECT_EQ(answers(), "");
}

TEST_F(AnswerTest, RecordScreenRowsAndColours) {
  // The script ends at the change question.
  EXPECT_THROW(run(kStart + typed(kAnn)), SessionEnded);
  const Screen& s = h_.terminal.shown();
  expectBanner(s);
  EXPECT_EQ(rowText(s, 3), "");
  // Field n takes two rows, its name on 2n + 2 and its answer on 2n + 3: field 1 is on rows 4 and
  // 5, field 10 on 22 and 23. That leaves row 24 for the change question, with no scrolling.
  for (int n = 1; n <= 10; ++n) {
    const std::string& name = kNames[static_cast<std::size_t>(n - 1)];
    const std::string& answer = kAnn[static_cast<std::size_t>(n - 1)];
    EXPECT_EQ(rowText(s, 2 * n + 2), std::to_string(n) + "." + name + ">") << test::dump(s);
    EXPECT_EQ(rowText(s, 2 * n + 3), answer.empty() ? "?" : "? " + answer);
  }
  EXPECT_EQ(rowText(s, 8), "3.AGE>");
  EXPECT_EQ(rowText(s, 12), "5.>");
  EXPECT_EQ(rowText(s, 22), "10.NOTE>");
  EXPECT_EQ(rowText(s, 24), kChangeQuestion);
  EXPECT_EQ(rowText(s, 25), "");
  EXPECT_TRUE(test::rowsInPair(s, 3, 25, kScreenPair)) << test::dump(s);
  // Nothing of the record is written before the change question is answered.
  EXPECT_EQ(answers(), "");
}

// No Enter follows NEW in the script, so the correction is unfinished and the record must still be
// held back from the file.
TEST_F(AnswerTest, CorrectionScreenRows) {
  // The script ends while the new answer is typed.
  EXPECT_THROW(run(kStart + typed(kAnn) + "Y\r10\rNEW"), SessionEnded);
  const Screen& s = h_.screen();
  for (int n = 1; n <= 10; ++n) {
    EXPECT_EQ(rowText(s, n), std::to_string(n) + "." + kNames[static_cast<std::size_t>(n - 1)])
        << test::dump(s);
  }
  EXPECT_EQ(rowText(s, 11), "NUMBER? 10");
  EXPECT_EQ(rowText(s, 12), "10.NOTE>");
  EXPECT_EQ(rowText(s, 13), ">? NEW");
  EXPECT_EQ(rowText(s, 14), "");
  EXPECT_TRUE(test::rowsInPair(s, 1, 25, kScreenPair)) << test::dump(s);
  EXPECT_EQ(answers(), "");
}

struct RecordCase {
  const char* what;
  std::string keys;  // after the start-up screen
  std::string file;  // the answer file afterwards
  friend void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.what; }
};

class AnswerRecords : public AnswerTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(AnswerRecords, EndWithDoneAndLeaveTheseLines) {
  const Next next = run(kStart + GetParam().keys);
  EXPECT_EQ(next.kind, Next::Kind::HandOver);
  EXPECT_EQ(next.program, "QX2");
  EXPECT_FALSE(next.fault.has_value());
  EXPECT_EQ(answers(), GetParam().file);
  // A script that is too short ends in SessionEnded; this check catches one that is too long, so
  // each case accounts for all its keys.
  EXPECT_TRUE(h_.terminal.used());
}

const std::vector<std::string> kTen = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};

// A row's keys can be read off against its record: in "Y\r0\r0\r" the first 0 is the field number,
// which falls back to field 1, and the second is the new answer, so the record starts with 0. "02"
// falls back in the same way and is not read as 2.
INSTANTIATE_TEST_SUITE_P(
    Table, AnswerRecords,
    ::testing::Values(
        RecordCase{"done at the first record", "DONE\r", ""},
        RecordCase{"done at a later record", typed(kAnn) + "N\r" + typed(kTen) + "N\rDONE\r",
                   kAnnLine + "A,B,C,D,E,F,G,H,I,J\r\n"},
        RecordCase{
            "lower and mixed case done are answers",
            "done\rB\rC\rD\rE\rF\rG\rH\rI\rJ\rN\rDone\r" + std::string(9, '\r') + "N\rDONE\r",
            "done,B,C,D,E,F,G,H,I,J\r\nDone,,,,,,,,,\r\n"},
        RecordCase{"done after field 1 is an answer",
                   "A\rDONE\rDONE\rD\rE\rF\rG\rH\rI\rDONE\rN\rDONE\r",
                   "A,DONE,DONE,D,E,F,G,H,I,DONE\r\n"},
        RecordCase{"ten empty answers are nine commas", std::string(10, '\r') + "N\rDONE\r",
                   ",,,,,,,,,\r\n"},
        RecordCase{"other change replies write at once",
                   typed(kTen) + "n\r" + typed(kTen) + "y\r" + typed(kTen) + "\r" + typed(kTen) +
                       "YES\r" + typed(kTen) + " Y\rDONE\r",
                   [] {
                     // The change replies n, y, an empty one, YES and " Y" are five, and none is
                     // exactly Y, so each of the five records is written as typed.
                     std::string lines;
                     for (int i = 0; i < 5; ++i) lines += "A,B,C,D,E,F,G,H,I,J\r\n";
                     return lines;
                   }()},
        RecordCase{"blanks quotes and high bytes are kept",
                   typed({" A ", "\"Q\"", "caf\xC3\xA9", "\xE2\x96\x88", "", "", "", "", "", "x"}) +
                       "N\rDONE\r",
                   " A ,\"Q\",caf\x82,\xDB,,,,,,x\r\n"},
        RecordCase{"correct field 10", typed(kTen) + "Y\r10\rTEN\rDONE\r",
                   "A,B,C,D,E,F,G,H,I,TEN\r\n"},
        RecordCase{"correct field 2", typed(kTen) + "Y\r2\rTWO\rDONE\r",
                   "A,TWO,C,D,E,F,G,H,I,J\r\n"},
        RecordCase{"02 picks field 1", typed(kTen) + "Y\r02\rONE\rDONE\r",
                   "ONE,B,C,D,E,F,G,H,I,J\r\n"},
        RecordCase{"an empty number picks field 1", typed(kTen) + "Y\r\rONE\rDONE\r",
                   "ONE,B,C,D,E,F,G,H,I,J\r\n"},
        RecordCase{"0 11 and letters pick field 1",
                   typed(kTen) + "Y\r0\r0\r" + typed(kTen) + "Y\r11\r11\r" + typed(kTen) +
                       "Y\rX\rX\rDONE\r",
                   "0,B,C,D,E,F,G,H,I,J\r\n11,B,C,D,E,F,G,H,I,J\r\nX,B,C,D,E,F,G,H,I,J\r\n"},
        RecordCase{"an empty new answer empties the entry", typed(kTen) + "Y\r5\r\rDONE\r",
                   "A,B,C,D,,F,G,H,I,J\r\n"},
        RecordCase{"done as the new answer is an answer", typed(kTen) + "Y\r1\rDONE\rDONE\r",
                   "DONE,B,C,D,E,F,G,H,I,J\r\n"},
        RecordCase{"one correction per record, then the next record",
                   typed(kTen) + "Y\r3\rX\r" + typed(kAnn) + "N\rDONE\r",
                   "A,B,X,D,E,F,G,H,I,J\r\n" + kAnnLine}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so "02 picks field
      // 1" becomes "02_picks_field_1". The labels have to stay distinct after this change. The
      // cast is needed because isalnum is undefined for negative char values.
      std::string name;
      for (const char c : std::string(info.param.what)) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      return name;
    });

// The second record is held back by its Y, then written with Z in field 1. The X and the last Y
// are already answers 1 and 2 of the third record, which must not be in the file.
TEST_F(AnswerTest, EveryFinishedRecordIsInTheFileBeforeTheNextScreen) {
  // The script ends in the middle of the third record.
  EXPECT_THROW(run(kStart + typed(kAnn) + "N\r" + typed(kTen) + "Y\r1\rZ\rX\rY\r"), SessionEnded);
  EXPECT_EQ(answers(), kAnnLine + "Z,B,C,D,E,F,G,H,I,J\r\n");
}

TEST(AnswerAppend, TwoRunsAppendToOneFileInTheOrderTyped) {
  test::TempDir dir;
  test::writeFile("PETS", kFieldFile);
  test::writeFile("ANS", kAnnLine);
  for (const std::string first : {"ONE", "TWO"}) {
    // The first Enter ends the name itself and the other nine are empty answers, hence nine commas
    // in each line. Terminal, console and file store are new in each round, so the file alone
    // carries the earlier records over.
    ScriptedTerminal terminal(kStart + first + std::string(10, '\r') + "N\rDONE\r");
    Console console(terminal);
    FileStore files;
    EXPECT_EQ(runAnswer(console, files).program, "QX2");
  }
  EXPECT_EQ(readFile(dir.path() / "ANS"), kAnnLine + "ONE,,,,,,,,,\r\nTWO,,,,,,,,,\r\n");
}

TEST_F(AnswerTest, FieldFileWithMoreThanTenNamesUsesTheFirstTen) {
  test::writeFile("PETS", kFieldFile + "ELEVEN\r\n");
  EXPECT_THROW(run(kStart + typed(kTen)), SessionEnded);
  EXPECT_EQ(rowText(h_.screen(), 22), "10.NOTE>");
  EXPECT_EQ(rowText(h_.screen(), 24), kChangeQuestion);
}

struct BadFieldFile {
  const char* what;
  std::string name;   // typed at the field-file question
  std::string bytes;  // written to PETS first ("" for none)
  friend void PrintTo(const BadFieldFile& c, std::ostream* os) { *os << c.what; }
};

// Not built on AnswerTest, whose constructor writes a good PETS: the missing case needs a folder
// without one.
class AnswerBadFieldFile : public ::testing::TestWithParam<BadFieldFile> {};

TEST_P(AnswerBadFieldFile, HandsOverToErrorBeforeTheAnswerFileQuestion) {
  Harness h;
  if (!GetParam().bytes.empty()) test::writeFile("PETS", GetParam().bytes);
  // The answer-file name and a key are queued as well, so a dialogue that went on by mistake would
  // get far enough to ask for ANS and create it, which the checks below would see.
  h.terminal.type(GetParam().name + "\rANS\r ");
  const Next next = runAnswer(h.console, h.files);
  EXPECT_EQ(next.kind, Next::Kind::HandOver);
  EXPECT_EQ(next.program, "error");
  EXPECT_TRUE(next.fault.has_value());
  const Screen& s = h.screen();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(s.rowText(row).find("NAME OF ANSWER FILE"), std::string::npos) << test::dump(s);
  }
  EXPECT_FALSE(std::filesystem::exists(h.dir.path() / "ANS"));
}

// DONE is an ordinary file name at this question and fails because no such file exists. Nine lines
// are one short of the ten names needed. The labels serve as test names unchanged, so they may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, AnswerBadFieldFile,
                         ::testing::Values(BadFieldFile{"missing", "PETS", ""},
                                           BadFieldFile{"done_is_a_file_name", "DONE", ""},
                                           BadFieldFile{
                                               "nine_lines", "PETS",
                                               "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\nI\r\n"},
                                           BadFieldFile{"empty_name", "", ""}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(AnswerTest, MissingFieldFileFaultNamesTheFile) {
  const Next next = run("NOSUCH\r");
  EXPECT_EQ(next.program, "error");
  ASSERT_TRUE(next.fault.has_value());
  EXPECT_NE(next.fault->find("\"NOSUCH\""), std::string::npos) << *next.fault;
}

TEST_F(AnswerTest, AnswerFileThatCannotBeOpenedHandsOverToError) {
  // A folder named ANS cannot be opened for writing, which makes the open fail without relying on
  // file permissions.
  std::filesystem::create_directory(h_.dir.path() / "ANS");
  const Next next = run("PETS\rANS\r ");
  EXPECT_EQ(next.program, "error");
  EXPECT_TRUE(next.fault.has_value());
  // The key after the answer-file question was never asked for.
  EXPECT_FALSE(h_.terminal.used());
  EXPECT_EQ(rowText(h_.screen(), 22), "");
}

// An answer-file name that names the open field file, however spelled, is refused: the records
// would otherwise go into the field file after its names.
TEST(AnswerSameFile, AnswerFileThatIsTheFieldFileHandsOverToError) {
  // All five names lead to the same file. A hard link has a path of its own that resolves to
  // itself, so comparing names or even resolved paths would let HARDLINK through.
  for (const std::string name : {"PETS", "./PETS", "sub/../PETS", "HARDLINK", "SYMLINK"}) {
    Harness h;
    test::writeFile("PETS", kFieldFile);
    ASSERT_EQ(::link("PETS", "HARDLINK"), 0);
    std::filesystem::create_symlink("PETS", "SYMLINK");
    std::filesystem::create_directory("sub");
    // The key and DONE at the end let a dialogue that accepted the name run to its normal
    // hand-over, so the program check fails instead of the script running out.
    h.terminal.type("PETS\r" + name + "\r DONE\r");
    const Next next = runAnswer(h.console, h.files);
    EXPECT_EQ(next.program, "error") << name;
    ASSERT_TRUE(next.fault.has_value());
    EXPECT_NE(next.fault->find("field file"), std::string::npos) << *next.fault;
    EXPECT_NE(next.fault->find(quill::quotedName(name)), std::string::npos) << *next.fault;
    EXPECT_EQ(rowText(h.screen(), 22), "");
    EXPECT_EQ(readFile(h.dir.path() / "PETS"), kFieldFile);
  }
}

// Equal contents do not make it the same file, so COPY is accepted and the record goes after the
// ten names already in it.
TEST_F(AnswerTest, ACopyOfTheFieldFileIsAnotherFileAndTakesRecords) {
  test::writeFile("COPY", kFieldFile);
  EXPECT_EQ(run("PETS\rCOPY\r " + typed(kTen) + "N\rDONE\r").program, "QX2");
  EXPECT_EQ(readFile(h_.dir.path() / "COPY"), kFieldFile + "A,B,C,D,E,F,G,H,I,J\r\n");
}

}  // namespace
}  // namespace quill
