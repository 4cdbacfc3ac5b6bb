// quill tally: counts, shares, order and ties, empty answers and --fold against a model of the
// fixture; --limit's other values; the cross table's totals; the long form read back by import
// and as CSV and JSON; and the refusals, which print nothing on standard output.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "quill_run.h"
#include "temp_dir.h"

namespace quill::test {
namespace {

// KIND (field 2) has a tie (CAT and BIRD, 3 each), an empty answer, and spellings of one kind
// that differ by case and blanks; TOWN (field 8) crosses it.
const std::vector<std::vector<std::string>> kRecords = {
    {"REX", "DOG", "LEEDS"}, {"TOM", "CAT", "BATH"},   {"MAX", "DOG", "YORK"},
    {"ANN", "BIRD", "BATH"}, {"BO", "", "LEEDS"},      {"KIT", "CAT", "LEEDS"},
    {"JO", "dog ", "YORK"},  {"PIP", "BIRD", "LEEDS"}, {"SAM", "CAT", "BATH"},
    {"ZED", "BIRD", "YORK"}, {"AL", " Dog", "BATH"},   {"OLA", "DOG", "LEEDS"}};

std::string answerFile() {
  std::string bytes;
  for (const auto& r : kRecords) bytes += r[0] + "," + r[1] + ",,,,,," + r[2] + ",,\r\n";
  return bytes;
}

// The rows of a CSV text without its header, each split at its commas.
std::vector<std::vector<std::string>> csvRows(const std::string& csv) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> cells;
    std::size_t at = 0;
    for (;;) {
      const std::size_t comma = line.find(',', at);
      cells.push_back(line.substr(at, comma - at));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    rows.push_back(cells);
  }
  return rows;
}

class TallyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("COLUMNS", "80", 1);  // standard output is a pipe: the width is this
    writeFile("F", fieldFileOf(kNames));
    writeFile("A", answerFile());
  }
  TempDir dir_;
};

TEST_F(TallyTest, CountsMatchAModelMostFrequentFirstTiesInSortOrder) {
  std::map<std::string, int> model;
  for (const auto& r : kRecords) ++model[r[1]];
  std::vector<std::pair<std::string, int>> expected(model.begin(), model.end());
  // The model's order: count down, then the sort's order (case folded; "" first).
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  const QuillResult r = runQuill({"tally", "F", "A", "KIND", "--format", "csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "KIND,COUNT\r");
  std::vector<std::pair<std::string, int>> got;
  for (const auto& row : csvRows(r.out)) got.emplace_back(row[0], std::stoi(row[1]));
  // Only the ties' order differs from the map's: BIRD before CAT, as the sort has them.
  const std::vector<std::pair<std::string, int>> want = {{"BIRD", 3}, {"CAT", 3},  {"DOG", 3},
                                                         {"", 1},     {" Dog", 1}, {"dog ", 1}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(expected.size(), want.size());
  for (const auto& [answer, count] : expected) EXPECT_EQ(model[answer], count);
}

TEST_F(TallyTest, TextFormShowsSharesBarsEmptyAnswersAndTheTotal) {
  const QuillResult r = runQuill({"tally", "F", "A", "KIND", "--fold"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_EQ(got.size(), 6u) << r.out;
  EXPECT_EQ(got[0], "KIND     COUNT   SHARE");
  // --fold: "DOG", "dog " and " Dog" are one, shown as the most frequent spelling.
  EXPECT_EQ(got[1].substr(0, 27), "DOG          5   41.7%  \xe2\x96\x88");
  EXPECT_EQ(got[2].substr(0, 22), "BIRD         3   25.0%");
  EXPECT_EQ(got[3].substr(0, 22), "CAT          3   25.0%");
  EXPECT_EQ(got[4].substr(0, 22), "(empty)      1    8.3%");
  EXPECT_EQ(got[5], "TOTAL       12  100.0%");
  // Bars scale to the largest count: 5 is 3 in 5 of its width.
  const auto blocks = [](const std::string& line) {
    std::size_t n = 0;
    for (std::size_t at = line.find("\xe2\x96\x88"); at != std::string::npos;
         at = line.find("\xe2\x96\x88", at + 3)) {
      ++n;
    }
    return n;
  };
  EXPECT_EQ(got[1].size(), 80u + 2 * blocks(got[1]) - 1) << "the longest bar ends at column 79";
  EXPECT_EQ(blocks(got[2]), (blocks(got[1]) * 3 + 2) / 5);
}

TEST_F(TallyTest, LimitSaysHowManyOtherValuesThereWere) {
  const QuillResult r = runQuill({"tally", "F", "A", "KIND", "--limit", "2", "TOWN!=YORK"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line.substr(0, 25));
  const std::vector<std::string> want = {"KIND        COUNT   SHARE", "CAT             3   33.3%",
                                         "BIRD            2   22.2%", "(3 others)      4   44.4%",
                                         "TOTAL           9  100.0%"};
  EXPECT_EQ(got, want) << r.out;
}

TEST_F(TallyTest, CrossTableHasRowAndColumnTotals) {
  const QuillResult r = runQuill({"tally", "F", "A", "KIND", "TOWN", "--fold"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "KIND \\ TOWN  LEEDS  BATH  YORK  TOTAL\n"
            "DOG              2     1     2      5\n"
            "BIRD             1     1     1      3\n"
            "CAT              1     2     0      3\n"
            "(empty)          1     0     0      1\n"
            "TOTAL            5     4     3     12\n");
}

TEST_F(TallyTest, CrossTableSumsTheColumnsTheWidthDoesNotHold) {
  std::string many;
  for (int i = 0; i < 30; ++i)
    many += "N,K" + std::to_string(i % 2) + ",,,,,,TOWN" + std::to_string(i) + ",,\r\n";
  writeFile("M", many);
  // Each column of 5 columns and its gap: 80 hold the totals, the others and 10 of them.
  const QuillResult r = runQuill({"tally", "F", "M", "KIND", "TOWN"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string header;
  std::getline(lines, header);
  EXPECT_LE(header.size(), 80u) << header;
  EXPECT_NE(header.find("(others)  TOTAL"), std::string::npos) << header;
  EXPECT_NE(r.out.find("\nTOTAL"), std::string::npos);
  const std::string last = r.out.substr(r.out.rfind("TOTAL"));
  EXPECT_EQ(last.substr(last.size() - 3), "30\n") << last;
}

TEST_F(TallyTest, PairsOfManyDistinctAnswersAreCountedAsFew) {
  // 3000 names by 700 towns: more pairs of places than a grid of counts holds, so they move to
  // a table of the pairs that occur, counted on from there.
  std::string many;
  std::map<std::pair<int, int>, int> model;
  for (int i = 0; i < 6000; ++i) {
    const int name = i % 3000;
    const int town = (i * 7) % 700;
    ++model[{name, town}];
    many += "N" + std::to_string(name) + ",,,,,,,T" + std::to_string(town) + ",,\r\n";
  }
  writeFile("M", many);
  const QuillResult r = runQuill({"tally", "F", "M", "NAME", "TOWN", "--format", "csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::pair<int, int>, int> got;
  for (const auto& row : csvRows(r.out)) {
    got[{std::stoi(row[0].substr(1)), std::stoi(row[1].substr(1))}] += std::stoi(row[2]);
  }
  EXPECT_EQ(got, model);
}

TEST_F(TallyTest, LongFormReadsBackThroughImportAndAsJson) {
  const QuillResult csv = runQuill({"tally", "F", "A", "KIND", "TOWN", "--format", "csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  writeFile("T.FLD", fieldFileOf(kNames));
  writeFile("T.ANS", "");
  writeFile("T.CSV", csv.out);
  // The counts are no field: import leaves them out and takes the pairs as records.
  const QuillResult imported = runQuill({"import", "T.FLD", "T.ANS", "T.CSV", "--ignore-extra"});
  ASSERT_EQ(imported.status, 0) << imported.err;
  const QuillResult again =
      runQuill({"tally", "T.FLD", "T.ANS", "KIND", "TOWN", "--format", "csv"});
  long long pairs = 0;
  long long total = 0;
  for (const auto& row : csvRows(csv.out)) {
    ++pairs;
    total += std::stoll(row[2]);
  }
  EXPECT_EQ(total, static_cast<long long>(kRecords.size()));
  EXPECT_EQ(static_cast<long long>(csvRows(again.out).size()), pairs);

  const QuillResult jsonl =
      runQuill({"tally", "F", "A", "KIND", "--format", "jsonl", "--limit", "1"});
  EXPECT_EQ(jsonl.out, "{\"KIND\":\"BIRD\",\"COUNT\":3}\n");
  const QuillResult tsv =
      runQuill({"tally", "F", "A", "TOWN", "--format", "tsv", "--sort", "answer"});
  EXPECT_EQ(tsv.out, "TOWN\tCOUNT\nBATH\t4\nLEEDS\t5\nYORK\t3\n");
}

TEST_F(TallyTest, NoRecordCountedIsStatusOneAndATotalOfNone) {
  const QuillResult r = runQuill({"tally", "F", "A", "KIND", "TOWN=PARIS"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "KIND   COUNT   SHARE\nTOTAL      0    0.0%\n");
}

TEST_F(TallyTest, BadInputIsRefusedWithNothingOnStandardOutput) {
  writeFile("NOT", "a,b\r\n");
  const std::vector<std::vector<std::string>> cases = {
      {"tally", "F", "A", "WEIGHT"},
      {"tally", "F", "A", "KIND", "2"},
      {"tally", "F", "A", "KIND", "TOWN", "NAME"},
      {"tally", "F", "A", "KIND", "--limit", "0"},
      {"tally", "F", "NOT", "KIND"},
      {"tally", "F", "A", "KIND", "AGE<<"},
      {"tally", "F", "A"},
  };
  for (const auto& args : cases) {
    const QuillResult r = runQuill(args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_EQ(r.out, "") << args.back();
    EXPECT_NE(r.err, "") << args.back();
  }
  EXPECT_NE(runQuill({"tally", "F", "A", "KIND", "2"}).err.find("field 2 twice"),
            std::string::npos);
}

}  // namespace
}  // namespace quill::test
