// quill import: each kind of bad row refused, placed at its input line, with nothing appended;
// short rows, the byte-order mark, the header, a missing answer file, a cut-off answer file.
#include <gtest/gtest.h>

#include <string>

#include "quill_run.h"
#include "temp_dir.h"

namespace quill::test {
namespace {

// Names all ten fields in the field file's own order, so in the CSV cases column n is also field
// n, as in "column 2 (field 2)". It ends in a bare LF, while the answer files compared below end
// their lines in CR LF.
const std::string kHeader = "NAME,KIND,BREED,COLOUR,AGE,SEX,OWNER,TOWN,VET,NOTE\n";
// One whole record, ten answers with nine of them empty, 14 bytes with its CR LF. The cut-off test
// counts on that length.
const std::string kOld = "OLD,,,,,,,,,\r\n";

// One refused import. The input is a std::string rather than a C string because a case may hold a
// NUL byte.
struct BadInput {
  const char* name;
  const char* format;
  std::string input;
  // It ends without a line feed, which the test adds. As the comparison is for equality, a second
  // line on standard error would fail the case too.
  std::string message;  // the whole first line of standard error
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in BadInput's namespace.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class ImportRefusalTest : public ::testing::TestWithParam<BadInput> {
 protected:
  // GoogleTest builds a new fixture object for each case, so each gets its own TempDir and writes
  // F and A anew.
  TempDir dir_;
};

TEST_P(ImportRefusalTest, RefusesTheRowAndAppendsNothing) {
  const BadInput& c = GetParam();
  writeFile("F", fieldFileOf(kNames));
  // The answer file starts with a record, so the last check catches a file that was emptied or
  // rewritten as well as one that grew.
  writeFile("A", kOld);
  const QuillResult r = runQuill({"import", "F", "A", "--format", c.format}, c.input);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, c.message + "\n");
  EXPECT_EQ(readFile("A"), kOld);
}

const std::string kGoodCsv = kHeader + "REX,DOG\n";
const std::string kGoodJson = "{\"NAME\":\"REX\"}\n";
const std::string kTail = "; nothing was imported";
// Goes between the complaint and kTail wherever the input is not UTF-8, hence the blank at its
// start.
const std::string kAdvice =
    " (give the input's encoding with --encoding, such as --encoding windows-1252)";

// Bytes are counted from 1 within the line: in {"AGE":012} the brace is byte 1, the key with its
// quotes 2 to 6, the colon 7, so the bad number is placed at byte 8. A malformed UTF-8 sequence is
// placed at its first byte. Once a value is decoded, the place is a column and a character
// instead: EscapedLf has NOTE as the first key of its object but the tenth field, so "column 1
// (field 10)". The case names become part of the test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    BadRows, ImportRefusalTest,
    ::testing::Values(
        BadInput{"ElevenValues", "csv", kGoodCsv + "1,2,3,4,5,6,7,8,9,10,11\n",
                 "(standard input):3: column 11: a value in a column the header does not name (or "
                 "use --ignore-extra)" +
                     kTail},
        BadInput{"Comma", "csv", kGoodCsv + "\"A,B\"\n",
                 "(standard input):3: column 1 (field 1): character 2 is a comma, which no "
                 "answer can hold" +
                     kTail},
        BadInput{"LfGlyph", "csv", kGoodCsv + "x,a\u25D9b\n",
                 "(standard input):3: column 2 (field 2): character 2 is a LF (\u25D9), which no "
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
                 "(standard input):3: column 2 (field 2): character 1: it is not UTF-8" + kAdvice +
                     kTail},
        BadInput{"OpenQuote", "csv", kGoodCsv + "\"abc\n",
                 "(standard input):3: column 1: a quote is not closed" + kTail},
        BadInput{"TextAfterQuote", "csv", kGoodCsv + "\"abc\"d\n",
                 "(standard input):3: column 1: text after the closing quote" + kTail},
        BadInput{"WrongHeader", "csv", "NAME,TYPE\nREX,DOG\n",
                 "(standard input):1: column 2 of the header, \"TYPE\", names no field "
                 "(NAME|KIND|BREED|COLOUR|AGE|SEX|OWNER|TOWN|VET|NOTE; or use --ignore-extra)" +
                     kTail},
        BadInput{"UnknownKey", "jsonl", kGoodJson + "{\"NAMES\":\"x\"}\n",
                 "(standard input):2: key \"NAMES\" names no field "
                 "(NAME|KIND|BREED|COLOUR|AGE|SEX|OWNER|TOWN|VET|NOTE; or use --ignore-extra)" +
                     kTail},
        BadInput{"ControlCodesInAKeyAreNotShown", "jsonl",
                 kGoodJson + "{\"\\u001b[2J\\u009b\":\"x\"}\n",
                 "(standard input):2: key \"?[2J?\" names no field "
                 "(NAME|KIND|BREED|COLOUR|AGE|SEX|OWNER|TOWN|VET|NOTE; or use --ignore-extra)" +
                     kTail},
        BadInput{"RepeatedKey", "jsonl", kGoodJson + "{\"NAME\":\"x\",\"NAME\":\"y\"}\n",
                 "(standard input):2: key \"NAME\" given twice" + kTail},
        BadInput{"ArrayValue", "jsonl", kGoodJson + "{\"AGE\":[3]}\n",
                 "(standard input):2: the value of key \"AGE\" is an array; an answer is one "
                 "string or number" +
                     kTail},
        BadInput{"NotAnObject", "jsonl", kGoodJson + "[\"x\"]\n",
                 "(standard input):2: a line is not a JSON object" + kTail},
        BadInput{"RawControlByte", "jsonl", kGoodJson + "{\"NOTE\":\"a\tb\"}\n",
                 "(standard input):2: byte 11: a raw control byte (0x09) in a string, which JSON "
                 "must escape" +
                     kTail},
        BadInput{"NulInAString", "jsonl", kGoodJson + std::string("{\"NOTE\":\"a\0\"}\n", 14),
                 "(standard input):2: byte 11: a NUL byte in a string" + kTail},
        BadInput{"LoneContinuationByte", "jsonl", kGoodJson + "{\"NOTE\":\"ab\x80\"}\n",
                 "(standard input):2: byte 12: a string that is not UTF-8" + kAdvice + kTail},
        BadInput{"OverlongForm", "jsonl", kGoodJson + "{\"NOTE\":\"\xC0\xAF\"}\n",
                 "(standard input):2: byte 10: a string that is not UTF-8" + kAdvice + kTail},
        BadInput{"EncodedSurrogate", "jsonl", kGoodJson + "{\"NOTE\":\"\xED\xA0\x80\"}\n",
                 "(standard input):2: byte 10: a string that is not UTF-8" + kAdvice + kTail},
        BadInput{"CutSequence", "jsonl", kGoodJson + "{\"NOTE\":\"\xE2\x82\"}\n",
                 "(standard input):2: byte 10: a string that is not UTF-8" + kAdvice + kTail},
        BadInput{"NotUtf8Key", "jsonl", kGoodJson + "{\"N\xFFTE\":\"x\"}\n",
                 "(standard input):2: byte 4: a key that is not UTF-8" + kAdvice + kTail},
        BadInput{"LeadingZero", "jsonl", kGoodJson + "{\"AGE\":012}\n",
                 "(standard input):2: byte 8: the value of key \"AGE\" is a number that is not "
                 "valid JSON" +
                     kTail},
        BadInput{"BareWord", "jsonl", kGoodJson + "{\"AGE\":True}\n",
                 "(standard input):2: byte 8: the value of key \"AGE\" is not valid JSON (a "
                 "string, number, true, false or null)" +
                     kTail},
        BadInput{"ObjectValue", "jsonl", kGoodJson + "{\"AGE\":{}}\n",
                 "(standard input):2: the value of key \"AGE\" is an object; an answer is one "
                 "string or number" +
                     kTail},
        BadInput{"EscapedLf", "jsonl", kGoodJson + "{\"NOTE\":\"a\\nb\"}\n",
                 "(standard input):2: column 1 (field 10): character 2: U+000A has no byte in "
                 "code page 437" +
                     kTail}),
    [](const auto& info) { return info.param.name; });

class ImportTest : public ::testing::Test {
 protected:
  // Runs after dir_ is constructed, as members are built before SetUp is called.
  void SetUp() override { writeFile("F", fieldFileOf(kNames)); }
  TempDir dir_;
};

TEST_F(ImportTest, ShortRowsGetEmptyAnswersAndAMarkAndBlankLinesAreSkipped) {
  // A mark left in place would become part of the first header name, which would then name no
  // field. The doubled quote in "a""b" stands for one quote.
  const QuillResult r =
      runQuill({"import", "F", "NEW"}, "\xEF\xBB\xBF" + kHeader + "REX,DOG\r\n\r\n\"a\"\"b\",,x\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // The blank line gives no record of ten empty answers, and a"b is written without CSV quoting.
  EXPECT_EQ(readFile("NEW"), "REX,DOG,,,,,,,,\r\na\"b,,x,,,,,,,\r\n");
}

TEST_F(ImportTest, HeaderMayLackTrailingEmptyNamesOrBeLeftOut) {
  // Only the first two of the ten fields have names, so the header A,B is complete although it is
  // eight columns short.
  writeFile("G", fieldFileOf({"A", "B", "", "", "", "", "", "", "", ""}));
  // Creates X; the next two imports append to it, so their order is the order of the records
  // checked at the end.
  EXPECT_EQ(runQuill({"import", "G", "X"}, "A,B\n1,2\n").status, 0);
  EXPECT_EQ(runQuill({"import", "G", "X", "--no-header", "--format", "tsv"}, "3\t4\n").status, 0);
  // Neither key is a field name: without a header the values go in by position. The keys run z, y,
  // so sorting them would give 6,5 instead of 5,6.
  EXPECT_EQ(runQuill({"import", "G", "X", "--no-header", "--format", "jsonl"},
                     "{\"z\":\"5\",\"y\":\"6\"}\n")
                .status,
            0);
  EXPECT_EQ(readFile("X"), "1,2,,,,,,,,\r\n3,4,,,,,,,,\r\n5,6,,,,,,,,\r\n");
}

TEST_F(ImportTest, KeysAreCheckedWithoutAHeaderToo) {
  // The length is passed because a C string would end at the NUL. The 18 bytes stop at the closing
  // brace, so this line has no line feed; the NUL is the twelfth byte.
  const QuillResult r = runQuill({"import", "F", "A", "--no-header", "--format", "jsonl"},
                                 std::string("{\"a\":\"1\",\"b\0\":\"2\"}\n", 18));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "(standard input):1: byte 12: a NUL byte in a key; nothing was imported\n");
  EXPECT_EQ(readFile("A"), "<missing>");
}

TEST_F(ImportTest, AnAnswerFileCutOffIsRefusedWithChecksMessage) {
  // The 14 bytes of kOld and the 4 of "CUT," make the 18 in the message. A record appended here
  // would run on from the unfinished line and become part of it.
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
  // A header without rows succeeds, yet no empty answer file is created.
  EXPECT_EQ(readFile("A"), "<missing>");
}

TEST_F(ImportTest, TheFieldFileIsNeverTheAnswerFile) {
  // The input itself is good, so the refusal can come only from the two names being the same file.
  const QuillResult r = runQuill({"import", "F", "F"}, kHeader + "X\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("is the field file"), std::string::npos) << r.err;
  // Compares with the text SetUp wrote, so even one appended record would show.
  EXPECT_EQ(readFile("F"), fieldFileOf(kNames));
}

}  // namespace
}  // namespace quill::test
