// quill check: a table of odd databases and every line it prints for each, with its exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "quill_run.h"
#include "temp_dir.h"

namespace quill::test {
namespace {

// Runs quill check on small databases written into a temporary folder and compares its output and
// exit status with exact expected text. A parameterised table covers faults in the bytes of the
// two files; separate tests cover a check without an answer file, names that cannot be opened as a
// database, and an item too long to hold. Problems found in a file are expected on standard output
// with status 1, while a database that cannot be opened gives status 2 and a message on standard
// error.
const std::string kRecord = "a,b,c,d,e,f,g,h,i,j";  // 19 bytes

struct CheckCase {
  // Also becomes the test's name through the lambda at the end of the table, so it must be unique
  // and hold only letters and digits.
  const char* name;
  std::string field;
  std::string answers;
  // The whole output, compared for equality, so the order of the lines counts too.
  std::string out;
  int status;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name on a failure.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckTest : public ::testing::TestWithParam<CheckCase> {
 protected:
  // Built with the fixture before the test body writes F and A by their bare names, and destroyed
  // after it.
  TempDir dir_;
};

TEST_P(CheckTest, PrintsEveryProblem) {
  const CheckCase& c = GetParam();
  writeFile("F", c.field);
  writeFile("A", c.answers);
  const QuillResult r = runQuill({"check", "F", "A"});
  EXPECT_EQ(r.out, c.out);
  // Even a badly broken file must leave standard error empty.
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, c.status);
}

const std::string kField = fieldFileOf(kNames);

// Byte numbers count from 1 through the whole file. In CommaInFieldName, NAME and its CR LF take
// bytes 1 to 6 and KI bytes 7 and 8, so the comma is byte 9. A missing line end is placed at the
// file's last byte: CutOffWrite has 19 + 2 + 3 = 24. Where a line has two faults, the item count
// comes before the line end. BinaryJunk gives its length of 7 because its first byte is NUL, which
// would otherwise end the string at once.
INSTANTIATE_TEST_SUITE_P(
    OddDatabases, CheckTest,
    ::testing::Values(
        CheckCase{"Clean", kField, kRecord + "\r\n" + kRecord + "\r\n", "", 0},
        CheckCase{"EmptyAnswerFile", kField, "", "", 0},
        CheckCase{"TenEmptyAnswers", kField, ",,,,,,,,,\r\n", "", 0},
        CheckCase{"NineFieldLines", fieldFileOf({"1", "2", "3", "4", "5", "6", "7", "8", "9"}), "",
                  "F:9: the field file has 9 lines, not 10\n", 1},
        CheckCase{"ElevenFieldLines", kField + "EXTRA\r\n", "",
                  "F:11: the field file has 11 lines, not 10\n", 1},
        CheckCase{"EmptyFieldFile", "", "", "F:1: the field file has 0 lines, not 10\n", 1},
        CheckCase{"CommaInFieldName",
                  fieldFileOf({"NAME", "KI,ND", "3", "4", "5", "6", "7", "8", "9", "10"}), "",
                  "F:2: a comma in field name 2: the readers take it as two names and shift the "
                  "ones after it (byte 9)\n",
                  1},
        CheckCase{"FieldLineEndsInLf",
                  "NAME\n" + fieldFileOf({"2", "3", "4", "5", "6", "7", "8", "9", "10"}), "",
                  "F:1: line ends in LF alone, not CR LF (byte 5)\n", 1},
        CheckCase{"FieldFileCutOff",
                  fieldFileOf({"1", "2", "3", "4", "5", "6", "7", "8", "9"}) + "10", "",
                  "F:10: the last line has no line end, as after a cut-off write (byte 29)\n", 1},
        CheckCase{"ElevenItems", kField, kRecord + "\r\n" + kRecord + ",k\r\n",
                  "A:2: a record of 11 items, not 10\n", 1},
        CheckCase{"NineItemsThenEmptyLine", kField, "a,b,c,d,e,f,g,h,i\r\n\r\n",
                  "A:1: a record of 9 items, not 10\nA:2: a record of 1 item, not 10\n", 1},
        CheckCase{"AnswerLineEndsInLf", kField, kRecord + "\n",
                  "A:1: line ends in LF alone, not CR LF (byte 20)\n", 1},
        CheckCase{"CutOffWrite", kField, kRecord + "\r\na,b",
                  "A:2: a record of 2 items, not 10\nA:2: the last line has no line end, as "
                  "after a cut-off write (byte 24)\n",
                  1},
        CheckCase{"CutOffRightAfterCr", kField, kRecord + "\r",
                  "A:1: the last line has no line end, as after a cut-off write (byte 20)\n", 1},
        CheckCase{"LoneCrInAnswerIsAByte", kField, "a\rb,b,c,d,e,f,g,h,i,j\r\n", "", 0},
        CheckCase{"BinaryJunk", kField, std::string("\0\x01\xFF\x1B[2J", 7),
                  "A:1: a record of 1 item, not 10\nA:1: the last line has no line end, as "
                  "after a cut-off write (byte 7)\n",
                  1}),
    [](const auto& info) { return info.param.name; });

TEST(CheckFiles, OnlyTheFieldFileWhenNoAnswerFileIsNamed) {
  TempDir dir;
  writeFile("F", fieldFileOf({"1", "2"}));
  const QuillResult r = runQuill({"check", "F"});
  EXPECT_EQ(r.out, "F:2: the field file has 2 lines, not 10\n");
  EXPECT_EQ(r.status, 1);
}

TEST(CheckFiles, NamesThatAreNoDatabaseFailWithStatusTwo) {
  TempDir dir;
  writeFile("F", fieldFileOf(kNames));
  std::filesystem::create_directory("D");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The last argument is the refused one. "./F" differs from "F" as text but names the same file,
  // and /dev/zero has no end, so it must be refused by its kind and not by reading it.
  const Case cases[] = {
      {{"check", "MISSING"},
       "quill: cannot open field file \"MISSING\": No such file or directory\n"},
      {{"check", "F", "D"},
       "quill: cannot open answer file \"D\": it is a directory, not a regular file\n"},
      {{"check", "F", "./F"}, "quill: the answer file \"./F\" is the field file \"F\"\n"},
      {{"check", "F", "/dev/zero"},
       "quill: cannot open answer file \"/dev/zero\": it is a character device, not a regular "
       "file\n"},
  };
  for (const Case& c : cases) {
    const QuillResult r = runQuill(c.args);
    EXPECT_EQ(r.status, 2) << c.args.back();
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

// The second item is 67108865 bytes, one more than the bound.
TEST(CheckFiles, AnItemOverTheBoundIsPlacedAtItsFirstByte) {
  TempDir dir;
  writeFile("F", fieldFileOf(kNames));
  // Line 2 starts at byte 22; its second item, after "x,", at byte 24.
  std::string answers =
      kRecord + "\r\nx," + std::string((64 << 20) + 1, 'y') + ",c,d,e,f,g,h,i,j\r\n";
  writeFile("A", answers);
  const QuillResult r = runQuill({"check", "F", "A"});
  EXPECT_EQ(r.out,
            "A:2: an answer longer than 67108864 bytes, more than the readers hold (byte 24)\n");
  EXPECT_EQ(r.status, 1);
  // Record 2 would match 1=x by its first item, but the over-long second item stops the look-up.
  // The same message then goes to standard error with status 2, where check reports a finding with
  // status 1.
  const QuillResult find = runQuill({"find", "F", "A", "1=x"});
  EXPECT_EQ(find.err,
            "A:2: an answer longer than 67108864 bytes, more than the readers hold (byte 24)\n");
  EXPECT_EQ(find.status, 2);
}

}  // namespace
}  // namespace quill::test
