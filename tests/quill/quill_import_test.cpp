// quill import: each kind of bad row refused, placed at its input line, with nothing appended;
// short rows, the byte-order mark, the header, a missing answer file, a cut-off answer file.
#include <gtest/gtest.h>

#include <string>

#include "quill_run.h"
#include "temp_dir.h"

namespace quill::test {
namespace {

const std::string kHeader = "NAME,KIND,BREED,COLOUR,AGE,SEX,OWNER,TOWN,VET,NOTE\n";
const std::string kOld = "OLD,,,,,,,,,\r\n";

struct BadInput {
  const char* name;
  const char* format;
  std::string input;
  std::string message;  // the whole first line of standard error
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class ImportRefusalTest : public ::testing::TestWithParam<BadInput> {
 protected:
  TempDir dir_;
};

TEST_P(ImportRefusalTest, RefusesTheRowAndAppendsNothing) {
  const BadInput& c = GetParam();
  writeFile("F", fieldFileOf(kNames));
  writeFile("A", kOld);
  const QuillResult r = runQuill({"import", "F", "A", "--format", c.format}, c.input);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, c.message + "\n");
  EXPECT_EQ(readFile("A"), kOld);
}

const std::string kGoodCsv = kHeader + "REX,DOG\n";
const std::string kGoodJson = "{\"NAME\":\"REX\"}\n";
const std::string kTail = "; nothing was imported";

INSTANTIATE_TEST_SUITE_P(
    BadRows, ImportRefusalTest,
    ::testing::Values(
        BadInput{
            "ElevenValues", "csv", kGoodCsv + "1,2,3,4,5,6,7,8,9,10,11\n",
            "(standard input):3: a row of more than 10 values; a record has ten answers" + kTail},
        BadInput{"Comma", "csv", kGoodCsv + "\"A,B\"\n",
                 "(standard input):3: column 1 (field 1): character 2 is a comma, which no "
                 "answer can hold" +
                     kTail},
        BadInput{"LfGlyph", "csv", kGoodCsv + "x,a\u25D9b\n",
                 "(standard input):3: column 2 (field 2): character 2 is a LF (\u25D9), which no "
                 "answer can hold" +
                     kTail},
        BadInput{"CrGlyph", "tsv",
                 "NAME\tKIND\tBREED\tCOLOUR\tAGE\tSEX\tOWNER\tTOWN\tVET\tNOTE\n"
                 "\u266A\n",
                 "(standard input):2: column 1 (field 1): character 1 is a CR (\u266A), which no "
                 "answer can hold" +
                     kTail},
        BadInput{"NotInTheTable", "csv", kGoodCsv + "\u20AC\n",
                 "(standard input):3: column 1 (field 1): character 1: U+20AC has no byte in "
                 "code page 437" +
                     kTail},
        BadInput{"RawTab", "csv", kGoodCsv + "a\tb\n",
                 "(standard input):3: column 1 (field 1): character 2: U+0009 has no byte in "
                 "code page 437" +
                     kTail},
        BadInput{"LineEndInQuotes", "csv", kGoodCsv + "\"a\nb\"\n",
                 "(standard input):3: column 1 (field 1): character 2: U+000A has no byte in "
                 "code page 437" +
                     kTail},
        BadInput{"NotUtf8", "csv", kGoodCsv + "ok,\xE9t\xE9\n",
                 "(standard input):3: column 2 (field 2): character 1: it is not UTF-8" + kTail},
        BadInput{"OpenQuote", "csv", kGoodCsv + "\"abc\n",
                 "(standard input):3: column 1: a quote is not closed" + kTail},
        BadInput{"TextAfterQuote", "csv", kGoodCsv + "\"abc\"d\n",
                 "(standard input):3: column 1: text after the closing quote" + kTail},
        BadInput{"WrongHeader", "csv", "NAME,TYPE\nREX,DOG\n",
                 "(standard input):1: the header row is not the field names as quill export "
                 "writes them (NAME|KIND|BREED|COLOUR|AGE|SEX|OWNER|TOWN|VET|NOTE; or use "
                 "--no-header)" +
                     kTail},
        BadInput{"UnknownKey", "jsonl", kGoodJson + "{\"NAMES\":\"x\"}\n",
                 "(standard input):2: key \"NAMES\" is not one quill export writes for this field "
                 "file" +
                     kTail},
        BadInput{"ControlCodesInAKeyAreNotShown", "jsonl",
                 kGoodJson + "{\"\\u001b[2J\\u009b\":\"x\"}\n",
                 "(standard input):2: key \"?[2J?\" is not one quill export writes for this field "
                 "file" +
                     kTail},
        BadInput{"RepeatedKey", "jsonl", kGoodJson + "{\"NAME\":\"x\",\"NAME\":\"y\"}\n",
                 "(standard input):2: key \"NAME\" given twice" + kTail},
        BadInput{"NumberValue", "jsonl", kGoodJson + "{\"AGE\":3}\n",
                 "(standard input):2: the value of key 1 is not a string" + kTail},
        BadInput{"NotAnObject", "jsonl", kGoodJson + "[\"x\"]\n",
                 "(standard input):2: a line is not a JSON object" + kTail},
        BadInput{"EscapedLf", "jsonl", kGoodJson + "{\"NOTE\":\"a\\nb\"}\n",
                 "(standard input):2: column 1 (field 10): character 2: U+000A has no byte in "
                 "code page 437" +
                     kTail}),
    [](const auto& info) { return info.param.name; });

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override { writeFile("F", fieldFileOf(kNames)); }
  TempDir dir_;
};

TEST_F(ImportTest, ShortRowsGetEmptyAnswersAndAMarkAndBlankLinesAreSkipped) {
  const QuillResult r =
      runQuill({"import", "F", "NEW"}, "\xEF\xBB\xBF" + kHeader + "REX,DOG\r\n\r\n\"a\"\"b\",,x\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile("NEW"), "REX,DOG,,,,,,,,\r\na\"b,,x,,,,,,,\r\n");
}

TEST_F(ImportTest, HeaderMayLackTrailingEmptyNamesOrBeLeftOut) {
  writeFile("G", fieldFileOf({"A", "B", "", "", "", "", "", "", "", ""}));
  EXPECT_EQ(runQuill({"import", "G", "X"}, "A,B\n1,2\n").status, 0);
  EXPECT_EQ(runQuill({"import", "G", "X", "--no-header", "--format", "tsv"}, "3\t4\n").status, 0);
  EXPECT_EQ(runQuill({"import", "G", "X", "--no-header", "--format", "jsonl"},
                     "{\"z\":\"5\",\"y\":\"6\"}\n")
                .status,
            0);
  EXPECT_EQ(readFile("X"), "1,2,,,,,,,,\r\n3,4,,,,,,,,\r\n5,6,,,,,,,,\r\n");
}

TEST_F(ImportTest, AnAnswerFileCutOffIsRefusedWithChecksMessage) {
  writeFile("A", kOld + "CUT,");
  const QuillResult r = runQuill({"import", "F", "A"}, kHeader + "REX\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "A:2: the last line has no line end, as after a cut-off write (byte 18); mend it "
            "before an import\n");
  EXPECT_EQ(readFile("A"), kOld + "CUT,");
}

TEST_F(ImportTest, NoRowsLeavesTheFileAlone) {
  const QuillResult r = runQuill({"import", "F", "A"}, kHeader);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readFile("A"), "<missing>");
}

TEST_F(ImportTest, TheFieldFileIsNeverTheAnswerFile) {
  const QuillResult r = runQuill({"import", "F", "F"}, kHeader + "X\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("is the field file"), std::string::npos) << r.err;
  EXPECT_EQ(readFile("F"), fieldFileOf(kNames));
}

}  // namespace
}  // namespace quill::test
