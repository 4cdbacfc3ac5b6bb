// The fast look-ups against plain oracles: ~TEXT found case-blind on the raw bytes (every place
// in an answer, blocks' edges, near misses, texts with blanks and accents that take the folded
// path), and --any with many FIELD=VALUE taken as a set beside other conditions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/case_fold.h"
#include "quill_run.h"
#include "temp_dir.h"

namespace quill::test {
namespace {

std::string folded(const std::string& bytes) {
  std::string out;
  cli::fold::appendFoldedBytes(out, bytes);
  return out;
}

class LookupTest : public ::testing::Test {
 protected:
  void SetUp() override { writeFile("F", fieldFileOf(kNames)); }
  TempDir dir_;
};

TEST_F(LookupTest, ContainsAgreesWithFoldingEveryAnswer) {
  // Answers of letters in both cases, a blank, the blanks 0x00 and 0xFF, e acute (0x82, 0x90)
  // and a quote; up to 70 bytes, so that matches fall on every place of a 16-byte block.
  const std::string alphabet = std::string("aAbB \x82\x90\xFF\"", 9) + std::string(1, '\0');
  std::vector<std::vector<std::string>> records;
  std::string file;
  unsigned seed = 5;
  const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int r = 0; r < 400; ++r) {
    std::vector<std::string> answers(10);
    for (int k = 0; k < 3; ++k) {
      const unsigned length = next() % 71;
      for (unsigned i = 0; i < length; ++i) answers[k] += alphabet[next() % alphabet.size()];
    }
    for (int k = 0; k < 10; ++k) file += (k ? "," : "") + answers[k];
    file += "\r\n";
    records.push_back(answers);
  }
  writeFile("A", file);
  // Typed as UTF-8: \u00C9 is 0x90's letter, \u00A0 the no-break space of 0xFF.
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"ab", "ab"},
      {"BA", "ba"},
      {"aab", "aab"},
      {"bbbb", "bbbb"},
      {"a b", "a b"},
      {"\"a", "\"a"},
      {"\u00C9a",
       "\x90"
       "a"},
      {"b\u00A0", "b\xFF"},
      {"abab", "abab"},
      {"AbAbA", "ababa"},
  };
  for (const auto& [typed, bytes] : texts) {
    const std::string text = folded(bytes);
    for (const int field : {-1, 1}) {
      long long expected = 0;
      for (const auto& answers : records) {
        bool found = false;
        for (int k = 0; k < 10; ++k) {
          if (field >= 0 && k != field) continue;
          found = found || folded(answers[k]).find(text) != std::string::npos;
        }
        expected += found ? 1 : 0;
      }
      const std::string condition = (field < 0 ? "" : std::to_string(field + 1)) + "~" + typed;
      const QuillResult r = runQuill({"find", "F", "A", condition, "--count"});
      EXPECT_EQ(r.out, std::to_string(expected) + "\n") << condition << " " << r.err;
    }
  }
}

TEST_F(LookupTest, ManyValuesOfOneFieldAreASetBesideTheOtherConditions) {
  std::string file;
  for (int r = 0; r < 60; ++r) {
    file += "N" + std::to_string(r) + "," + std::to_string(r % 13) + ",T" + std::to_string(r % 7) +
            ",,,,,,,\r\n";
  }
  writeFile("A", file);
  // Field 2 among six values, or field 1 N59, or field 3 T6 (one condition each).
  std::vector<std::string> args = {"find", "F", "A", "--any", "--format", "csv", "--fields", "1"};
  for (const char* v : {"1", "3", "5", "12", "40", ""}) args.push_back(std::string("KIND=") + v);
  args.insert(args.end(), {"NAME=N59", "BREED=T6"});
  std::string expected = "LINE,NAME\r\n";
  for (int r = 0; r < 60; ++r) {
    const int kind = r % 13;
    if (kind == 1 || kind == 3 || kind == 5 || kind == 12 || r == 59 || r % 7 == 6) {
      expected += std::to_string(r + 1) + ",N" + std::to_string(r) + "\r\n";
    }
  }
  const QuillResult r = runQuill(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected);
}

}  // namespace
}  // namespace quill::test
