// quill import of what other tools write by default: each source a small fixture in that tool's
// form, imported and compared with its values; and the refusals that tell the user the way on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quill_run.h"
#include "temp_dir.h"

namespace quill::test {
namespace {

struct Source {
  const char* name;
  std::vector<std::string> options;
  std::string input;
  std::string records;  // the answer file after the import
};

void PrintTo(const Source& c, std::ostream* os) { *os << c.name; }

class ImportSourceTest : public ::testing::TestWithParam<Source> {
 protected:
  TempDir dir_;
};

TEST_P(ImportSourceTest, EveryValueComesInAsInTheSource) {
  const Source& c = GetParam();
  writeFile("F", fieldFileOf(kNames));
  std::vector<std::string> args = {"import", "F", "A"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const QuillResult r = runQuill(args, c.input);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile("A"), c.records);
}

// The UTF-16 (little-endian, with its mark) of ASCII text.
std::string utf16(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (const char c : ascii) out += std::string(1, c) + '\0';
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ImportSourceTest,
    ::testing::Values(
        // mlr --icsv --ojson cat: an array, an object over several lines, numbers as numbers.
        Source{"MillerJsonArray",
               {"--format", "json"},
               "[\n{\n  \"NAME\": \"REX\",\n  \"AGE\": 3\n},\n{\n  \"NAME\": \"TOM\",\n  "
               "\"AGE\": 12.5\n}\n]\n",
               "REX,,,,3,,,,,\r\nTOM,,,,12.5,,,,,\r\n"},
        // csvjson and sqlite3's .mode json: the whole array on one line; jsonl reads it too.
        Source{"OneLineArray",
               {"--format", "jsonl"},
               "[{\"NAME\":\"REX\",\"KIND\":null},{\"NAME\":\"TOM\",\"KIND\":\"CAT\"}]",
               "REX,,,,,,,,,\r\nTOM,CAT,,,,,,,,\r\n"},
        // mlr --ojsonl writes .5 and 1. for some numbers.
        Source{"MillerShortNumbers",
               {"--format", "jsonl"},
               "{\"NAME\": \"A\", \"AGE\": .5}\n{\"NAME\": \"B\", \"AGE\": -1.}\n",
               "A,,,,.5,,,,,\r\nB,,,,-1.,,,,,\r\n"},
        // LibreOffice's CSV in much of Europe: semicolons, a value holding one quoted.
        Source{"SemicolonCsv",
               {"--delimiter", ";"},
               "NAME;AGE;NOTE\r\nREX;3;\"a;b\"\r\n",
               "REX,,,,3,,,,,a;b\r\n"},
        // Excel's CSV from a Western Windows: windows-1252.
        Source{"Windows1252Csv",
               {"--encoding", "windows-1252"},
               "NAME,TOWN\r\n\xC9MILE,Z\xFCRICH\r\n",
               "\x90MILE,,,,,,,Z\x81RICH,,\r\n"},
        Source{"Latin1Csv",
               {"--encoding", "ISO-8859-1"},
               "NAME\n\xE9t\xE9\n",
               "\x82t\x82,,,,,,,,,\r\n"},
        // Python's csv excel-tab dialect and csvformat -T: tabs, and quotes as CSV has them.
        Source{"ExcelTabTsv",
               {"--delimiter", "tab"},
               "NAME\tNOTE\r\nREX\t\"says \"\"hi\"\"\"\r\n",
               "REX,,,,,,,,,says \"hi\"\r\n"},
        // PowerShell's Out-File and Windows Notepad's "Unicode": UTF-16 with its mark.
        Source{"Utf16WithMark", {}, utf16("NAME,KIND\r\nREX,DOG\r\n"), "REX,DOG,,,,,,,,\r\n"},
        // find --format csv and jsonl give LINE first; it goes back as no field.
        Source{"FindsCsv", {}, "LINE,NAME,KIND\r\n7,REX,DOG\r\n", "REX,DOG,,,,,,,,\r\n"},
        Source{"FindsJsonLines",
               {"--format", "jsonl"},
               "{\"LINE\":7,\"NAME\":\"REX\"}\n",
               "REX,,,,,,,,,\r\n"},
        // NFC: the signs become the letters the table has; a separate accent joins its letter.
        Source{"NfcSingletonsAndAccents",
               {},
               "NAME,KIND,BREED,COLOUR\n\u2126,\u212A,\u212B,e\u0301\n",
               "\xEA,K,\x8F,\x82,,,,,,\r\n"}),
    [](const auto& info) { return info.param.name; });

struct Refused {
  const char* name;
  std::vector<std::string> options;
  std::string input;
  std::string message;  // the whole of standard error
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

class ImportAdviceTest : public ::testing::TestWithParam<Refused> {
 protected:
  TempDir dir_;
};

TEST_P(ImportAdviceTest, RefusesSayingTheWayOnAndImportsNothing) {
  const Refused& c = GetParam();
  writeFile("F", fieldFileOf(kNames));
  std::vector<std::string> args = {"import", "F", "A"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const QuillResult r = runQuill(args, c.input);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, c.message + "\n");
  EXPECT_EQ(readFile("A"), "<missing>");
}

const std::string kList = "NAME|KIND|BREED|COLOUR|AGE|SEX|OWNER|TOWN|VET|NOTE";
const std::string kNothing = "; nothing was imported";

INSTANTIATE_TEST_SUITE_P(
    Refusals, ImportAdviceTest,
    ::testing::Values(
        Refused{"SemicolonsWithoutDelimiter",
                {},
                "NAME;KIND\nREX;DOG\n",
                "(standard input):1: column 1 of the header, \"NAME;KIND\", names no field (" +
                    kList + "); with --delimiter ';' its columns name fields" + kNothing},
        // --ignore-extra once wrote a record of ten empty answers for each such row.
        Refused{"SemicolonsLeftOutWhole",
                {"--ignore-extra"},
                "NAME;KIND\nREX;DOG\n",
                "(standard input):1: column 1 of the header, \"NAME;KIND\", names no field (" +
                    kList + "); with --delimiter ';' its columns name fields" + kNothing},
        Refused{"TabsAsCsv",
                {},
                "NAME\tKIND\tAGE\nREX\tDOG\t3\n",
                "(standard input):1: column 1 of the header, \"NAME?KIND?AGE\", names no field (" +
                    kList + "); with --delimiter tab its columns name fields" + kNothing},
        Refused{
            "NoColumnNamesAField",
            {"--ignore-extra"},
            "A,B\n1,2\n",
            "(standard input):1: no column of the header names a field (" + kList + ")" + kNothing},
        Refused{
            "NoKeyNamesAField",
            {"--ignore-extra", "--format", "json"},
            "[{\"a\": 1}]",
            "(standard input):1: no key of the object names a field (" + kList + ")" + kNothing},
        Refused{"HeaderOfSomeNames",
                {},
                "NAME,KIND\nREX,DOG,POODLE\n",
                "(standard input):2: column 3: a value in a column the header does not name "
                "(or use --ignore-extra)" +
                    kNothing},
        Refused{"Windows1252HeaderAsUtf8",
                {},
                "NAME,COULEUR\xC9\nREX,x\n",
                "(standard input):1: column 2 of the header is not UTF-8 (give the input's "
                "encoding with --encoding, such as --encoding windows-1252)" +
                    kNothing},
        Refused{"UnknownEncoding",
                {"--encoding", "klingon"},
                "NAME\nx\n",
                "quill: --encoding \"klingon\": not an encoding this system knows (iconv -l "
                "lists them; windows-1252, ISO-8859-1, ISO-8859-15 and UTF-16 are common)"},
        Refused{"NotOfTheEncoding",
                {"--encoding", "windows-1252"},
                "NAME\nx\x81y\n",
                "quill: (standard input): byte 7 is not a character of windows-1252" + kNothing},
        Refused{"NumberNamedByKey",
                {"--format", "jsonl"},
                "{\"NAME\": \"A\", \"AGE\": 1.2.3}\n",
                "(standard input):1: byte 22: the value of key \"AGE\" is a number that is not "
                "valid JSON" +
                    kNothing},
        Refused{"ArrayNotClosed",
                {"--format", "json"},
                "[{\"NAME\": \"A\"},\n{\"NAME\": \"B\"}\n",
                "(standard input):3: the array has no ']' at its end" + kNothing},
        Refused{"DelimiterOfTsv",
                {"--format", "tsv", "--delimiter", ";"},
                "NAME\nx\n",
                "quill: --delimiter \";\": a delimiter is for CSV (--format csv)"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quill::test
