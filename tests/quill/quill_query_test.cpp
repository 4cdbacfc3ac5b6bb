// quill find's conditions (each operator, case folded across accents, numbers with signs, blanks
// and decimals, patterns), several at once or --any, --sort (ties, numbers before text, past the
// memory bound), --count and --fields; remove --where and export --where taking the same
// conditions; and the refusals of bad conditions, patterns, sorts and column lists.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "env_settings.h"
#include "quill_run.h"
#include "temp_dir.h"

namespace quill::test {
namespace {

// Field 6's name holds an operator. 0x90 is É and 0x82 é in code page 437.
const std::vector<std::string> kQueryNames = {"NAME", "KIND", "TOWN", "AGE", "SCORE",
                                              "A~B",  "NOTE", "H",    "I",   "J"};
const std::string kRecords =
    "REX,DOG,LEEDS,8,-3.5,p,SHY,,,\r\n"
    "TOM,CAT,BATH,12,+2,q,\x90L\x90GANT,,,\r\n"
    "MAX,DOG,YORK,eight,.5,r,likes cats,,,\r\n"
    "ANN,cat,LEEDS, 7 ,10.0,s,,,,\r\n"
    "BO,HAMSTER,leeds,,-0,t,\x82l\x82gant,,,\r\n";

// The LINE column of find's CSV rows, comma separated.
std::string linesOf(const std::string& csv) {
  std::istringstream in(csv);
  std::string row;
  std::string lines;
  std::getline(in, row);  // the header
  while (std::getline(in, row)) {
    if (!lines.empty()) lines += ",";
    lines += row.substr(0, row.find(','));
  }
  return lines;
}

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile("F", fieldFileOf(kQueryNames));
    writeFile("A", kRecords);
  }
  // find's matching lines for these arguments, and its exit status.
  std::pair<std::string, int> find(std::vector<std::string> args) {
    args.insert(args.begin(), {"find", "F", "A"});
    args.insert(args.end(), {"--format", "csv", "--fields", "1"});
    const QuillResult r = runQuill(args);
    EXPECT_EQ(r.err, "") << args[3];
    return {linesOf(r.out), r.status};
  }
  TempDir dir_;
};

TEST_F(QueryTest, EachConditionFindsItsLines) {
  struct Case {
    std::vector<std::string> args;
    std::string lines;
  };
  const Case cases[] = {
      {{"KIND=DOG"}, "1,3"},
      {{"KIND=dog"}, ""},  // = stays exact
      {{"KIND!=DOG"}, "2,4,5"},
      {{"KIND~at"}, "2,4"},
      {{"2^ha"}, "5"},
      {{"NOTE~\xc3\xa9l\xc3\xa9"}, "2,5"},  // typed é finds É and é
      {{"NOTE~\xc3\x89LEG"}, ""},           // É is not E
      {{"TOWN~EEDS"}, "1,4,5"},
      {{"AGE<10"}, "1,4"},  // " 7 " is a number; "eight" and "" never compare
      {{"AGE>=12"}, "2"},
      {{"SCORE<0"}, "1"},  // -0 is 0
      {{"SCORE<=0"}, "1,5"},
      {{"SCORE>.4"}, "2,3,4"},
      {{"5>=2.0"}, "2,4"},
      {{"SCORE> -3.5 "}, "2,3,4,5"},
      {{"SCORE>\u00A0-3.5\u00A0"}, "2,3,4,5"},  // the no-break space a blank as in answers
      {{"~cats"}, "3"},
      {{"~leeds"}, "1,4,5"},
      {{"6=s"}, "4"},  // the name with an operator, by its number
      {{"KIND=DOG", "AGE<10"}, "1"},
      {{"KIND=DOG", "AGE<10", "--any"}, "1,3,4"},
      {{}, "1,2,3,4,5"},
      {{"--regex", "NAME~^[rt]"}, "1,2"},
      {{"--regex", "2^c"}, "2,4"},
      {{"--regex", "2^a|c"}, "2,4"},  // the anchor holds for the whole pattern
      {{"--regex", "NOTE~^\xc3\xa9l\xc3\xa9g"}, "2,5"},
      {{"--regex", "~s$"}, "1,3,4,5"},  // LEEDS, likes cats, LEEDS, leeds
  };
  for (const Case& c : cases) {
    const auto [lines, status] = find(c.args);
    const std::string what = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(lines, c.lines) << what;
    EXPECT_EQ(status, c.lines.empty() ? 1 : 0) << what;
  }
}

TEST_F(QueryTest, TextAndPatternsAreFoundInLongAnswersAndNeverAcrossTwo) {
  writeFile("A", std::string(300, 'x') + "NEEDLE,ABC,,,,,,,,\r\n" + "NEED,LEAF,,,,,,,,\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string lines;
  };
  const Case cases[] = {
      {{"1~needle"}, "1"},
      {{"~needle"}, "1"},
      {{"~leab"}, ""},
      {{"~e,a"}, ""},
      {{"~EA"}, "2"},
      {{"1~xneedle"}, "1"},
      {{"--regex", "~needle"}, "1"},
      {{"--regex", "~d.l"}, ""},  // NEED,LEAF: the dot never takes the comma
      {{"--regex", "~le,?a"}, "2"},
      {{"--regex", "~^lea"}, "2"},
  };
  for (const Case& c : cases) EXPECT_EQ(find(c.args).first, c.lines) << c.args.back();
}

TEST_F(QueryTest, SortsNumbersByValueBeforeTextTiesByLine) {
  struct Case {
    std::vector<std::string> sort;
    std::string lines;
  };
  const Case cases[] = {
      {{"--sort", "AGE"}, "4,1,2,5,3"},  // 7, 8, 12, then "" and "eight"
      {{"--sort", "-AGE"}, "3,5,2,1,4"},
      {{"--sort=-4"}, "3,5,2,1,4"},
      {{"--sort", "AGE", "--reverse"}, "3,5,2,1,4"},
      {{"--sort", "KIND"}, "2,4,1,3,5"},  // CAT and cat tie: by line
      {{"--sort", "KIND", "--sort", "NAME"}, "4,2,3,1,5"},
      {{"--sort", "SCORE"}, "1,5,3,2,4"},  // -3.5, -0, .5, +2, 10.0
      {{"--sort", "7"}, "4,3,1,2,5"},  // "", likes cats, SHY, ÉLÉGANT and élégant (é is 0x82)
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find(c.sort).first, c.lines) << c.sort.back();
  }
}

TEST_F(QueryTest, SortPastTheMemoryBoundIsTheSortInMemory) {
  // Enough records for many runs and more than one round of merges under a 4096-byte bound.
  std::string records;
  unsigned seed = 7;
  for (int i = 0; i < 6000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const unsigned v = (seed >> 16) % 500;
    const std::string kind = v % 3 == 0 ? std::to_string(v) : std::string(1 + v % 4, 'a' + v % 26);
    records += "N" + std::to_string(i) + "," + kind + ",,,,,,,,\r\n";
  }
  writeFile("A", records);
  const std::vector<std::string> args = {"find",   "F",    "A",        "--sort", "-KIND",
                                         "--sort", "NAME", "--format", "csv"};
  const QuillResult inMemory = runQuill(args);
  ASSERT_EQ(inMemory.status, 0) << inMemory.err;
  {
    const test::EnvSettings bound("QUILL_SORT_MEMORY", "4096");
    const QuillResult spilled = runQuill(args);
    EXPECT_EQ(spilled.status, 0) << spilled.err;
    EXPECT_TRUE(spilled.out == inMemory.out);
  }
  // The runs left nothing beside the answer file.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".quill-", 0) != 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "F"}));
}

TEST_F(QueryTest, CountAndFields) {
  const QuillResult count = runQuill({"find", "F", "A", "TOWN~leeds", "--count"});
  EXPECT_EQ(count.status, 0);
  EXPECT_EQ(count.out, "3\n");
  const QuillResult none = runQuill({"find", "F", "A", "KIND=EMU", "--count"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "0\n");
  const QuillResult fields =
      runQuill({"find", "F", "A", "2=DOG", "--format", "tsv", "--fields", "AGE,1"});
  EXPECT_EQ(fields.out, "LINE\tAGE\tNAME\n1\t8\tREX\n3\teight\tMAX\n");
}

TEST_F(QueryTest, ExportAndRemoveTakeTheSameConditions) {
  const QuillResult exported =
      runQuill({"export", "F", "A", "--where", "KIND~AT", "--where", "AGE>10"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(
      exported.out,
      "NAME,KIND,TOWN,AGE,SCORE,A~B,NOTE,H,I,J\r\nTOM,CAT,BATH,12,+2,q,\xc3\x89L\xc3\x89GANT,,,"
      "\r\n");
  const QuillResult removed = runQuill({"remove", "F", "A", "--where", "2~at", "--no-backup"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(readFile("A"),
            "REX,DOG,LEEDS,8,-3.5,p,SHY,,,\r\nMAX,DOG,YORK,eight,.5,r,likes cats,,,\r\n"
            "BO,HAMSTER,leeds,,-0,t,\x82l\x82gant,,,\r\n");
}

TEST_F(QueryTest, BadConditionsPatternsSortsAndListsAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string longPattern(100 * 1024, 'a');
  const Case cases[] = {
      {{"=x"},
       "quill: the condition \"=x\" names no field before its operator (only ~TEXT looks in "
       "every field)\n"},
      {{"NAME"},
       "quill: \"NAME\" is not a condition: FIELD=VALUE, FIELD!=VALUE, FIELD~TEXT, FIELD^TEXT, "
       "FIELD<N, FIELD<=N, FIELD>N, FIELD>=N or ~TEXT\n"},
      {{"A~B=s"},
       "quill: no field is named \"A\" (field 6, \"A~B\", holds an operator: name it by its "
       "number, as in 6=s)\n"},
      {{"AGE<ten"},
       "quill: \"ten\" in \"AGE<ten\" is not a number (an optional sign, digits, an optional "
       "decimal point)\n"},
      {{"--regex", "1~x(ab"},
       "quill: the pattern in \"1~x(ab\" is wrong at character 2 of the pattern (\"(ab\"): "
       "missing )\n"},
      {{"--regex", "1^a)|(b"},
       "quill: the pattern in \"1^a)|(b\" is wrong at character 2 of the pattern (\")|(b\"): "
       "unexpected )\n"},
      {{"--regex", "~a{1001}"},
       "quill: the pattern in \"~a{1001}\" is wrong at character 2 of the pattern "
       "(\"{1001}\"): invalid repetition size\n"},
      {{"--regex", "1~" + longPattern},
       "quill: the pattern in \"1~" + std::string(58, 'a') +
           "... (102402 bytes)\" is 102400 bytes, more than the 65536 a pattern may be\n"},
      {{"--sort", "AGE", "--sort", "4"}, "quill: --sort names field 4 twice\n"},
      {{"--sort", "K"}, "quill: no field is named \"K\"\n"},
      {{"--format", "csv", "--fields", "1,NAME"}, "quill: --fields names field 1 twice\n"},
      {{"--format", "csv", "--fields", "1,,2"}, "quill: --fields \"1,,2\" has an empty entry\n"},
      {{"--format", "csv", "--fields", ""}, "quill: --fields \"\" has an empty entry\n"},
      {{"--fields", "1"},
       "quill: --fields picks the columns of rows: give --format csv, tsv or jsonl too\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"find", "F", "A"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const QuillResult r = runQuill(args);
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(QueryTest, ASortAnswerLongerThanTheBoundAllowsIsRefusedByItsLine) {
  writeFile("A", kRecords + std::string(300, 'z') + ",,,,,,,,,\r\n");
  const test::EnvSettings bound("QUILL_SORT_MEMORY", "4096");
  const QuillResult r = runQuill({"find", "F", "A", "--sort", "NAME", "--format", "csv"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "A:6: the answer in field 1 is 300 bytes, more than the 256 that --sort "
            "orders by (a sixteenth of its memory bound, QUILL_SORT_MEMORY)\n");
  EXPECT_EQ(r.out, "LINE,NAME,KIND,TOWN,AGE,SCORE,A~B,NOTE,H,I,J\r\n");  // no record
}

}  // namespace
}  // namespace quill::test
