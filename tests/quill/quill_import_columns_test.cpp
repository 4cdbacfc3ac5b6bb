// quill import of files that other tools wrote: the header's columns and JSON keys found by
// name, columns left out, JSON numbers and null, --no-header on a header, the characters code
// page 437 lacks spelled or replaced and counted, commas replaced, TSV with escapes.
#include <gtest/gtest.h>

#include <string>

#include "core/substitutes.h"
#include "quill_run.h"
#include "temp_dir.h"

namespace quill::test {
namespace {

class ImportColumnsTest : public ::testing::Test {
 protected:
  void SetUp() override { writeFile("F", fieldFileOf(kNames)); }
  TempDir dir_;
};

TEST_F(ImportColumnsTest, HeaderNamesInAnyOrderCaseAndBlanksFindTheirFields) {
  const QuillResult r =
      runQuill({"import", "F", "A"}, " note ,Kind,name\r\nwet,DOG,REX\r\n,,TOM\r\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Fields without a column get empty answers.
  EXPECT_EQ(readFile("A"), "REX,DOG,,,,,,,,wet\r\nTOM,,,,,,,,,\r\n");
}

TEST_F(ImportColumnsTest, AColumnThatNamesNoFieldIsRefusedUnlessLeftOut) {
  const std::string rows = "NAME,Survey Id,KIND\nREX,17,DOG\n";
  const QuillResult refused = runQuill({"import", "F", "A"}, rows);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err,
            "(standard input):1: column 2 of the header, \"Survey Id\", names no field "
            "(NAME|KIND|BREED|COLOUR|AGE|SEX|OWNER|TOWN|VET|NOTE; or use --ignore-extra); "
            "nothing was imported\n");
  EXPECT_EQ(readFile("A"), "<missing>");

  const QuillResult taken = runQuill({"import", "F", "A", "--ignore-extra"}, rows);
  EXPECT_EQ(taken.status, 0) << taken.err;
  // And a JSON object's keys, as find writes them with LINE.
  const QuillResult json = runQuill({"import", "F", "A", "--format", "jsonl", "--ignore-extra"},
                                    "{\"LINE\":6,\"kind\":\"CAT\",\"NAME\":\"TIB\"}\n");
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(readFile("A"), "REX,DOG,,,,,,,,\r\nTIB,CAT,,,,,,,,\r\n");
}

TEST_F(ImportColumnsTest, AWideFileGivesOnlyTheColumnsThatNameFields) {
  std::string header = "NAME";
  std::string row = "REX";
  for (int i = 1; i <= 57; ++i) {
    header += ",Q" + std::to_string(i);
    row += "," + std::to_string(i);
  }
  const QuillResult r =
      runQuill({"import", "F", "A", "--ignore-extra"}, header + ",age\n" + row + ",4\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile("A"), "REX,,,,4,,,,,\r\n");
}

TEST_F(ImportColumnsTest, TwoColumnsForOneFieldAreRefused) {
  const QuillResult r = runQuill({"import", "F", "A"}, "NAME,KIND,name\nA,B,C\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "(standard input):1: columns 1 and 3 of the header both name field 1; nothing was "
            "imported\n");
  const QuillResult keys =
      runQuill({"import", "F", "A", "--format", "jsonl"}, "{\"NAME\":\"A\",\"name\":\"B\"}\n");
  EXPECT_EQ(keys.status, 2);
  EXPECT_EQ(keys.err,
            "(standard input):1: keys \"NAME\" and \"name\" both name field 1; nothing was "
            "imported\n");
}

TEST_F(ImportColumnsTest, JsonNumbersAndWordsAreTheirTextAndNullIsEmpty) {
  const QuillResult r = runQuill(
      {"import", "F", "A", "--format", "jsonl"},
      "{\"NAME\":\"REX\",\"AGE\":-12.5e+3,\"SEX\":true,\"VET\":false,\"NOTE\":null,\"TOWN\":0}\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile("A"), "REX,,,,-12.5e+3,true,,0,false,\r\n");
}

TEST_F(ImportColumnsTest, NoHeaderOnAFileWithTheHeaderIsRefused) {
  const QuillResult r = runQuill({"import", "F", "A", "--no-header"}, "name, Kind\nREX,DOG\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "(standard input):1: the first row is the field names, a header, but --no-header "
            "says there is none (leave --no-header out to read it as the header); nothing was "
            "imported\n");
  EXPECT_EQ(readFile("A"), "<missing>");
  // A first row of data is imported as ever.
  EXPECT_EQ(runQuill({"import", "F", "A", "--no-header"}, "REX,DOG\n").status, 0);
  EXPECT_EQ(readFile("A"), "REX,DOG,,,,,,,,\r\n");
}

TEST_F(ImportColumnsTest, LoneCrLineEndsAreNamedAndALoneCrInsideALineIsACharacter) {
  const QuillResult cr = runQuill({"import", "F", "A"}, "NAME,KIND\rREX,DOG\r");
  EXPECT_EQ(cr.status, 2);
  EXPECT_EQ(cr.err,
            "(standard input):1: line ends are lone CRs; make them LF or CR LF (tr '\\r' "
            "'\\n'); nothing was imported\n");
  const QuillResult inside = runQuill({"import", "F", "A"}, "NAME,KIND\nRE\rX,DOG\n");
  EXPECT_EQ(inside.status, 2);
  EXPECT_EQ(inside.err,
            "(standard input):2: column 1 (field 1): character 3: U+000D has no byte in code "
            "page 437; nothing was imported\n");
  EXPECT_EQ(readFile("A"), "<missing>");
}

TEST_F(ImportColumnsTest, TranslitSpellsAndCountsEveryCharacterTheTableLacks) {
  // U+0141, U+00AE, e with U+0301 (composed to the table's e acute, so not replaced), U+1EC7,
  // an emoji, a no-break space of U+202F, and a row with none.
  const std::string rows =
      "NAME,NOTE\n\u0141ukasz,x\u00AE\n"
      "Re\u0301my,\u1EC7\U0001F600\u202F.\nplain,row\n";
  const QuillResult r = runQuill({"import", "F", "A", "--translit"}, rows);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "quill: 5 characters replaced in 2 rows\n");
  EXPECT_EQ(readFile("A"), "Lukasz,,,,,,,,,x(R)\r\nR\x82my,,,,,,,,,e? .\r\nplain,,,,,,,,,row\r\n");
}

TEST_F(ImportColumnsTest, ReplaceAndCommaGiveTheirCharacterAndAreCounted) {
  const std::string rows = "NAME,NOTE\n\u0141ukasz,\"a,b,c\"\nRe\u0301my,ok\n";
  const QuillResult r = runQuill({"import", "F", "A", "--replace", "#", "--comma", ";"}, rows);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "quill: 3 characters replaced in 1 row\n");
  EXPECT_EQ(readFile("A"), "#ukasz,,,,,,,,,a;b;c\r\nR\x82my,,,,,,,,,ok\r\n");
  // Both: the spelling first, the replacement where there is none; an empty one drops it.
  const QuillResult both =
      runQuill({"import", "F", "B", "--translit", "--replace", ""}, "NAME\n\u0141\U0001F600!\n");
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_EQ(both.err, "quill: 2 characters replaced in 1 row\n");
  EXPECT_EQ(readFile("B"), "L!,,,,,,,,,\r\n");
}

TEST_F(ImportColumnsTest, WithoutAnOptionTheRefusalStaysAndBadReplacementsAreUsageErrors) {
  const QuillResult r = runQuill({"import", "F", "A"}, "NAME\n\u0141\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "(standard input):2: column 1 (field 1): character 1: U+0141 has no byte in code "
            "page 437; nothing was imported\n");
  const QuillResult malformed = runQuill({"import", "F", "A", "--translit"}, "NAME\n\xC3(\n");
  EXPECT_EQ(malformed.status, 2);
  EXPECT_EQ(malformed.err,
            "(standard input):2: column 1 (field 1): character 1: it is not UTF-8 (give the "
            "input's encoding with --encoding, such as --encoding windows-1252); nothing was "
            "imported\n");
  EXPECT_EQ(runQuill({"import", "F", "A", "--replace", "ab"}, "NAME\nx\n").err,
            "quill: --replace \"ab\": give one character (or none)\n");
  EXPECT_EQ(runQuill({"import", "F", "A", "--comma", ","}, "NAME\nx\n").err,
            "quill: --comma \",\": no answer can hold it\n");
  EXPECT_EQ(readFile("A"), "<missing>");
}

TEST_F(ImportColumnsTest, EscapedTsvRoundTripsABackslashAndDecodesTabs) {
  writeFile("A", "a\\tb\\\\,\\,,,,,,,,\r\n");
  const QuillResult out = runQuill({"export", "F", "A", "--format", "tsv-escaped"});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out.substr(out.out.find('\n') + 1), "a\\\\tb\\\\\\\\\t\\\\\t\t\t\t\t\t\t\t\n");
  const QuillResult in = runQuill({"import", "F", "B", "--format", "tsv-escaped"}, out.out);
  ASSERT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(readFile("B"), readFile("A"));
  // \t is a tab and \r a CR at the end of a value, which the table lacks; \q is itself.
  const QuillResult tab = runQuill({"import", "F", "C", "--format", "tsv-escaped", "--translit"},
                                   "NAME\tNOTE\nx\\ty\t\\q\\r\n");
  EXPECT_EQ(tab.status, 0) << tab.err;
  EXPECT_EQ(readFile("C"), "x y,,,,,,,,,\\q \r\n");
}

struct SpellingCase {
  const char* utf8;
  const char* bytes;  // code page 437
};

TEST(Substitutes, SpellingsOfCommonLettersAndSymbols) {
  const SpellingCase cases[] = {
      {"\u0141\u0142\u0110\u00D8\u0152\u00DE", "LlDOOETH"},
      {"\u0105\u0161\u0151\u00C2\u00E3", "asoAa"},  // the letter without its mark
      {"\u01D6", "\x81"},                           // u with diaeresis and macron: the table's u
      {"\u2018\u2019\u201C\u201D\u2013\u2014\u2026", "''\"\"--..."},
      {"\u00A9\u2122\u20AC\u00BE", "(C)TMEUR3/4"},
      {"\uFB01\uFF21\uFF5A", "fiAz"},
      {"a\r\nb\rc\td", "a b c d"},
      {"o\u0308\u0301", "\x94"},  // the table's o with diaeresis, the acute dropped
      {"\u200Bx\u00AD\uFEFF", "x"},
  };
  for (const auto& c : cases) {
    std::string out;
    long long replaced = 0;
    const cli::Substitutes translit{true, std::nullopt};
    EXPECT_FALSE(cli::appendSubstituted(out, c.utf8, translit, replaced));
    EXPECT_EQ(out, c.bytes) << c.utf8;
  }
}

TEST(Substitutes, ComposingFollowsCanonicalOrder) {
  // e with the dot below and the circumflex in either order is the same letter; the marks go
  // on a letter only while no letter stands between.
  std::u32string a = U"e\u0323\u0302";
  std::u32string b = U"e\u0302\u0323";
  cli::composeLatin(a);
  cli::composeLatin(b);
  EXPECT_EQ(a, U"\u1EC7");
  EXPECT_EQ(b, U"\u1EC7");
  std::u32string c = U"\u0301e\u0308\u0301x\u0301";
  cli::composeLatin(c);
  EXPECT_EQ(c, U"\u0301\u00EB\u0301x\u0301");
}

}  // namespace
}  // namespace quill::test
