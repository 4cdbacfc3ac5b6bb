// quill stats: exact decimals (no binary tails), the median and quartiles on odd and even
// counts, answers that are empty or not numbers, a field with no number at all, --by, the three
// row formats, numbers longer than 64 bits, the memory bound, and the refusals.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "env_settings.h"
#include "quill_run.h"
#include "temp_dir.h"

namespace quill::test {
namespace {

// KIND (field 2) groups the records; AGE (field 5) holds the numbers.
std::string answerFile() {
  const std::vector<std::pair<std::string, std::string>> records = {
      {"ODD", "3"},   {"ODD", "1"},      {"ODD", "5"},     {"ODD", " 2 "},
      {"ODD", "4"},   {"EVEN", "4"},     {"EVEN", "+2.0"}, {"EVEN", "1"},
      {"EVEN", "3"},  {"TENTHS", "0.1"}, {"TENTHS", ".2"}, {"TENTHS", "x"},
      {"TENTHS", ""}, {"TENTHS", "  "},  {"WORDS", "old"}, {"WORDS", "young"}};
  std::string bytes;
  for (const auto& [kind, age] : records) bytes += "N," + kind + ",,," + age + ",,,,,\r\n";
  return bytes;
}

class StatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile("F", fieldFileOf(kNames));
    writeFile("A", answerFile());
  }
  TempDir dir_;
};

TEST_F(StatsTest, FiguresPerAnswerOfTheByFieldAreExact) {
  const QuillResult r = runQuill({"stats", "F", "A", "AGE", "--by", "KIND", "--format", "csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "FIELD,KIND,COUNT,EMPTY,NOT_NUMBERS,MIN,MAX,SUM,MEAN,MEDIAN,Q1,Q3\r\n"
            // Odd: the middle number; the quartiles fall on numbers.
            "AGE,EVEN,4,0,0,1,4,10,2.5,2.5,1.75,3.25\r\n"
            "AGE,ODD,5,0,0,1,5,15,3,3,2,4\r\n"
            // 0.1 + 0.2 is 0.3; an empty or blank answer is empty, "x" no number.
            "AGE,TENTHS,5,2,1,0.1,0.2,0.3,0.15,0.15,0.125,0.175\r\n"
            // No number at all: the figures are left empty, nothing divided by zero.
            "AGE,WORDS,2,0,2,,,,,,,\r\n");
}

TEST_F(StatsTest, TextFormSaysWhereAFieldHasNoNumbers) {
  const QuillResult r = runQuill({"stats", "F", "A", "AGE", "NAME", "KIND!=WORDS"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "FIELD  COUNT  EMPTY  NOT NUMBERS  MIN  MAX   SUM  MEAN  MEDIAN  Q1   Q3\n"
            "AGE       14      2            1  0.1    5  25.3   2.3       2   1  3.5\n"
            "NAME      14      0           14  no numbers\n");
}

TEST_F(StatsTest, JsonRowsHoldNumbersAndNulls) {
  const QuillResult r = runQuill({"stats", "F", "A", "AGE", "KIND=WORDS", "--format", "jsonl"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "{\"FIELD\":\"AGE\",\"COUNT\":2,\"EMPTY\":0,\"NOT_NUMBERS\":2,\"MIN\":null,\"MAX\":null,"
      "\"SUM\":null,\"MEAN\":null,\"MEDIAN\":null,\"Q1\":null,\"Q3\":null}\n");
  const QuillResult tsv = runQuill({"stats", "F", "A", "AGE", "KIND=ODD", "--format", "tsv"});
  EXPECT_EQ(tsv.out,
            "FIELD\tCOUNT\tEMPTY\tNOT_NUMBERS\tMIN\tMAX\tSUM\tMEAN\tMEDIAN\tQ1\tQ3\n"
            "AGE\t5\t0\t0\t1\t5\t15\t3\t3\t2\t4\n");
}

TEST_F(StatsTest, NumbersPastSixtyFourBitsAddExactly) {
  writeFile("L",
            "N,K,,,123456789012345678901234567890.5,,,,,\r\n"
            "N,K,,,-0.000000000000000000001,,,,,\r\n"
            "N,K,,,99999999999999999999,,,,,\r\n");
  const QuillResult r = runQuill({"stats", "F", "L", "AGE", "--format", "csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(r.out.find('\n') + 1),
            "AGE,3,0,0,-0.000000000000000000001,123456789012345678901234567890.5,"
            // As Python's decimal module works them out.
            "123456789112345678901234567889.499999999999999999999,"
            "41152263037448559633744855963.16666666666666666666633,99999999999999999999,"
            "49999999999999999999.4999999999999999999995,61728394556172839450617283944.75\r\n");
}

TEST_F(StatsTest, PlainDigitsReadQuicklyAgreeWithTheLongWayAtTheirEdges) {
  // Signs, a point at either end, zeros at the ends, 18 digits (the quick way's most), 19 with
  // leading zeros (the long way's), and what is no number.
  std::string bytes;
  for (const char* age : {"-0.50", "10.0", "007", "5.", "-.5", "1.2.3", ".", "-", "+",
                          "0000000000000000001.0", "123456789012345678", "-0.00"}) {
    bytes += std::string("N,K,,,") + age + ",,,,,\r\n";
  }
  writeFile("P", bytes);
  const QuillResult r = runQuill({"stats", "F", "P", "AGE", "--format", "csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(r.out.find('\n') + 1),
            "AGE,12,0,4,-0.5,123456789012345678,123456789012345700,15432098626543212.5,3,-0.125,"
            "7.75\r\n");
}

TEST_F(StatsTest, PastTheMemoryBoundTheMedianAndQuartilesAreLeftOutAndSaidSo) {
  std::string many;
  for (int i = 0; i < 1000; ++i) many += "N,K,,," + std::to_string(i) + ",,,,,\r\n";
  writeFile("M", many);
  const EnvSettings bound("QUILL_SORT_MEMORY", "4096");
  const QuillResult r = runQuill({"stats", "F", "M", "AGE", "--format", "csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), "AGE,1000,0,0,0,999,499500,499.5,,,\r\n");
  EXPECT_NE(r.err.find("median and quartiles are left out"), std::string::npos) << r.err;
  const QuillResult text = runQuill({"stats", "F", "M", "AGE"});
  EXPECT_NE(text.out.find("median and quartiles are left out"), std::string::npos) << text.out;
}

TEST_F(StatsTest, BadInputIsRefusedWithNothingOnStandardOutput) {
  writeFile("NOT", "a,b\r\n");
  const std::vector<std::vector<std::string>> cases = {
      {"stats", "F", "A", "WEIGHT"},           {"stats", "F", "A", "AGE", "5"},
      {"stats", "F", "A", "AGE", "--by", "X"}, {"stats", "F", "NOT", "AGE"},
      {"stats", "F", "A", "AGE", "AGE<<"},     {"stats", "F", "A"},
  };
  for (const auto& args : cases) {
    const QuillResult r = runQuill(args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_EQ(r.out, "") << args.back();
    EXPECT_NE(r.err, "") << args.back();
  }
}

}  // namespace
}  // namespace quill::test
