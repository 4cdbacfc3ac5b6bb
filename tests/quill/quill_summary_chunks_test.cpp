// tally and stats cut into chunks on threads give what the one reader gives: the same counts and
// figures (a part's tables added up, numbers kept by value across the parts, the memory bound
// held by the sum), and the same first bad line, wherever the chunks are cut.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/stats.h"
#include "core/tally.h"
#include "files/database.h"
#include "files/ordered_chunks.h"
#include "quill_run.h"
#include "temp_dir.h"

namespace quill::test {
namespace {

// Record i has KIND one of five (one spelled twice), TOWN one of three, and AGE a number with
// and without decimals, negative, of more than 18 digits, empty or no number; line `badLine`
// (when not 0) has nine answers.
std::string records(int count, int badLine, bool lastLineEnd) {
  const char* const kinds[] = {"DOG", "CAT", "dog ", "BIRD", ""};
  const char* const ages[] = {"3", "0.5", "-2", "12345678901234567890.25", "", "OLD", "3.50", "7"};
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += "N" + std::to_string(i) + "," + kinds[i % 5] + ",,," + ages[(i * i + i / 7) % 8] +
            ",,,T" + std::to_string(i % 3) + (i == badLine ? "," : ",,");
    if (i < count || lastLineEnd) text += i % 4 == 0 ? "\n" : "\r\n";
  }
  return text;
}

std::string text(const std::optional<cli::ExactDecimal>& d) { return d ? d->text() : "-"; }

// What a request gives, written out, or the message of what it threw.
std::string tallyWith(cli::TallyRequest request, const std::vector<std::string>& conditions,
                      const ChunkPlan& plan) {
  const Database db = openDatabase("F", "A");
  const cli::Matcher matcher(db.names, conditions, false, false, "the value to find");
  request.quiet = true;
  request.plan = plan;
  std::string out;
  try {
    const cli::Tally tally = cli::tallyAnswers(db, matcher, request);
    out = std::to_string(tally.records) + "\n";
    for (const cli::TallyRow& row : tally.rows) {
      out += row.answers[0] + "|" + row.answers[1] + "|" + std::to_string(row.count) + "\n";
    }
  } catch (const std::exception& e) {
    out += std::string("thrown: ") + e.what();
  }
  return out;
}

std::string statsWith(cli::StatsRequest request, std::size_t bound, const ChunkPlan& plan) {
  const Database db = openDatabase("F", "A");
  const cli::Matcher matcher(db.names, {}, false, false, "the value to find");
  request.quiet = true;
  request.plan = plan;
  std::string out;
  try {
    const cli::Stats stats = cli::statsOf(db.answers->descriptor(), "A", matcher, request, bound);
    out = stats.quantilesKept ? "kept\n" : "left out\n";
    for (const cli::StatsGroup& g : stats.groups) {
      for (const cli::FieldFigures& f : g.fields) {
        out += g.answer + ": " + std::to_string(f.count) + " " + std::to_string(f.empty) + " " +
               std::to_string(f.notNumbers);
        for (const auto* d : {&f.min, &f.max, &f.sum, &f.mean, &f.median, &f.q1, &f.q3}) {
          out += " " + text(*d);
        }
        out += "\n";
      }
    }
  } catch (const std::exception& e) {
    out += std::string("thrown: ") + e.what();
  }
  return out;
}

class SummaryChunksTest : public ::testing::Test {
 protected:
  void SetUp() override { writeFile("F", fieldFileOf(kNames)); }
  // Each summary cut into chunks of every size in `sizes` on three threads, against the one
  // reader.
  void expectSameCuts(const std::vector<long long>& sizes) {
    const ChunkPlan one{.threads = 1};
    std::vector<std::pair<std::string, std::function<std::string(const ChunkPlan&)>>> cases;
    const auto tally = [&](std::vector<int> fields, bool fold, std::vector<std::string> where) {
      cases.emplace_back("tally", [=](const ChunkPlan& plan) {
        cli::TallyRequest r;
        r.fields = fields;
        r.fold = fold;
        return tallyWith(r, where, plan);
      });
    };
    tally({1}, false, {});
    tally({1, 7}, false, {});
    tally({1}, true, {"TOWN=T1"});
    tally({0}, false, {});  // every answer differs
    const auto stats = [&](std::vector<int> fields, int by, std::size_t bound, bool pass) {
      cases.emplace_back("stats", [=](const ChunkPlan& plan) {
        cli::StatsRequest r;
        r.fields = fields;
        r.by = by;
        r.passLinesNotRecords = pass;
        return statsWith(r, bound, plan);
      });
    };
    stats({4}, -1, 1 << 20, false);
    stats({4, 7}, 1, 1 << 20, false);
    stats({4}, 7, 1 << 20, true);
    stats({4}, 1, 4000, false);  // past the bound partway
    for (std::size_t c = 0; c < cases.size(); ++c) {
      const std::string alone = cases[c].second(one);
      for (const long long size : sizes) {
        const ChunkPlan cut{.threads = 3, .chunkBytes = size, .threadsFrom = 0};
        ASSERT_EQ(cases[c].second(cut), alone)
            << cases[c].first << " case " << c << ", chunks of " << size;
      }
    }
  }
  TempDir dir_;
};

TEST_F(SummaryChunksTest, EveryCutGivesTheOneReadersCountsAndFigures) {
  writeFile("A", records(120, 0, true));
  expectSameCuts({1, 2, 7, 64, 700});
  writeFile("A", records(120, 0, false));  // the last line without its line end
  expectSameCuts({1, 5, 64});
}

TEST_F(SummaryChunksTest, TheFirstBadLineIsReportedWhereverItIs) {
  for (const int bad : {1, 61, 120}) {
    writeFile("A", records(120, bad, true));
    expectSameCuts({1, 9, 64});
  }
  writeFile("A", records(120, 61, true));
  cli::TallyRequest kinds;
  kinds.fields = {1};
  EXPECT_NE(tallyWith(kinds, {}, {.threads = 3, .chunkBytes = 9, .threadsFrom = 0})
                .find("thrown: A:61: "),
            std::string::npos);
}

}  // namespace
}  // namespace quill::test
