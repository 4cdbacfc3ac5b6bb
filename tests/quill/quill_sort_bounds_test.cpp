// The sort's bounds: a spilled sort of many runs under a low limit of descriptors, the memory
// bound parsed strictly and never taken up front, a sixteenth of it sorted, runs in $TMPDIR
// when the answer file's folder refuses them, --limit's heap against the whole sort, and a
// watched sort: the same order, stopped by its watch.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/record_sort.h"
#include "env_settings.h"
#include "quill_in_process.h"
#include "quill_run.h"
#include "temp_dir.h"

namespace quill::test {
namespace {

// `count` records whose field 2 takes few values (many ties) and field 5 is a number.
std::string recordsWithTies(int count) {
  std::string records;
  unsigned seed = 11;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    const unsigned v = (seed >> 16) % 997;
    records += "N" + std::to_string(i) + "," + std::string(1, static_cast<char>('a' + v % 5)) +
               ",,," + std::to_string(v % 40) + ",,,,,\r\n";
  }
  return records;
}

// The first `n` lines of `text` (all of them when fewer).
std::string firstLines(const std::string& text, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < n && at < text.size(); ++i) {
    const std::size_t end = text.find('\n', at);
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return text.substr(0, at);
}

class SortBoundsTest : public ::testing::Test {
 protected:
  void SetUp() override { writeFile("F", fieldFileOf(kNames)); }
  TempDir dir_;
};

TEST_F(SortBoundsTest, ThousandsOfRunsTakeAFewDescriptors) {
  // At the least bound, 40,000 records are more than a thousand runs.
  writeFile("A", recordsWithTies(40000));
  const std::vector<std::string> args = {"export", "F", "A", "--sort", "5", "--sort", "-2"};
  const QuillResult inMemory = runQuill(args);
  ASSERT_EQ(inMemory.status, 0) << inMemory.err;
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  struct rlimit low = old;
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  QuillResult spilled;
  {
    const EnvSettings bound("QUILL_SORT_MEMORY", "4096");
    spilled = runQuill(args);
  }
  ::setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(spilled.status, 0) << spilled.err;
  EXPECT_TRUE(spilled.out == inMemory.out);
}

TEST_F(SortBoundsTest, TheBoundIsAMostAndOnlyAPlainNumberOfBytes) {
  writeFile("A", "C,,,,,,,,,\r\nA,,,,,,,,,\r\nB,,,,,,,,,\r\n");
  const std::vector<std::string> args = {"find",     "F",   "A",        "--sort", "1",
                                         "--format", "csv", "--fields", "1"};
  for (const char* large : {"1000000000000", "4096", "999999999999999999"}) {
    const EnvSettings bound("QUILL_SORT_MEMORY", large);
    const QuillResult r = runQuill(args);
    EXPECT_EQ(r.status, 0) << large << ": " << r.err;
    EXPECT_EQ(r.out, "LINE,NAME\r\n2,A\r\n3,B\r\n1,C\r\n") << large;
  }
  for (const char* junk : {"-1", "12k", " 4096", "4095", "", "0x1000", "18446744073709551617"}) {
    const EnvSettings bound("QUILL_SORT_MEMORY", junk);
    const QuillResult r = runQuill(args);
    EXPECT_EQ(r.status, 2) << junk;
    EXPECT_EQ(r.err, "quill: QUILL_SORT_MEMORY=\"" + std::string(junk) +
                         "\": give the sort's memory bound as a plain number of bytes, 4096 or "
                         "more\n");
  }
}

TEST_F(SortBoundsTest, AnAnswerOfASixteenthOfTheBoundIsSorted) {
  writeFile("A", std::string(256, 'z') + ",,,,,,,,,\r\n" + "y,,,,,,,,,\r\n");
  const EnvSettings bound("QUILL_SORT_MEMORY", "4096");
  const QuillResult r = runQuill({"find", "F", "A", "--sort", "1", "--count"});
  EXPECT_EQ(r.status, 0) << r.err;
  const QuillResult sorted = runQuill({"export", "F", "A", "--sort", "1", "--fields", "1"});
  EXPECT_EQ(sorted.status, 0) << sorted.err;
  EXPECT_EQ(sorted.out, "NAME\r\ny\r\n" + std::string(256, 'z') + "\r\n");
}

TEST_F(SortBoundsTest, RunsGoToTmpdirWhenTheFolderRefusesThem) {
  writeFile("A", recordsWithTies(3000));
  const std::vector<std::string> args = {"find", "F", "A", "--sort", "2", "--format", "csv"};
  const QuillResult inMemory = runQuill(args);
  ASSERT_EQ(inMemory.status, 0) << inMemory.err;
  // Every temporary file beside the answer file fails, as in a folder that is read-only (a
  // test as root cannot make one); the runs go to $TMPDIR.
  std::filesystem::create_directory("tmp");
  const std::string tmp = std::filesystem::absolute("tmp").string();
  const EnvSettings settings({{"QUILL_SORT_MEMORY", "4096"}, {"TMPDIR", tmp.c_str()}});
  const InProcessResult refused =
      runQuillWith(args, [](FailingFileCalls& calls) { calls.failAll(FileCall::Open, EACCES); });
  EXPECT_GT(refused.counts[static_cast<std::size_t>(FileCall::Open)], 0);
  EXPECT_EQ(refused.status, 0) << refused.err;
  EXPECT_TRUE(refused.out == inMemory.out);
}

TEST_F(SortBoundsTest, LimitKeepsTheWholeSortsFirstRecordsTiesIncluded) {
  writeFile("A", recordsWithTies(5000));
  for (const char* bound : {static_cast<const char*>(nullptr), "4096"}) {
    const EnvSettings memory("QUILL_SORT_MEMORY", bound);
    for (const std::vector<std::string>& sort : {std::vector<std::string>{"--sort", "2"},
                                                 {"--sort", "-5", "--sort", "2"},
                                                 {"--sort", "5", "--reverse"}}) {
      std::vector<std::string> args = {"find", "F", "A", "--format", "csv"};
      args.insert(args.end(), sort.begin(), sort.end());
      const QuillResult whole = runQuill(args);
      ASSERT_EQ(whole.status, 0) << whole.err;
      for (const int n : {1, 30, 700, 6000}) {
        std::vector<std::string> limited = args;
        limited.insert(limited.end(), {"--limit", std::to_string(n)});
        const QuillResult r = runQuill(limited);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == firstLines(whole.out, n + 1)) << sort[1] << " --limit " << n;
      }
    }
  }
}

// The lines of `count` records with ties (recordsWithTies), sorted by field 2 then field 5
// falling, at `bound`, through a sorter watched by `watch` where set.
std::vector<long long> sortedLines(int count, std::size_t bound,
                                   const std::function<void()>& watch) {
  cli::RecordSorter sorter({cli::SortField{1, false}, cli::SortField{4, true}}, bound, "A");
  if (watch) sorter.watchWith(watch);
  const std::string records = recordsWithTies(count);
  std::vector<std::string> answers;
  long long line = 0;
  for (std::size_t at = 0; at < records.size();) {
    const std::size_t end = records.find("\r\n", at);
    const std::string text = records.substr(at, end - at);
    cli::Answers a{};
    std::vector<std::string_view> items;
    for (std::size_t from = 0;;) {
      const std::size_t comma = text.find(',', from);
      items.push_back(std::string_view(text).substr(from, comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    for (std::size_t i = 0; i < items.size() && i < a.size(); ++i) a[i] = items[i];
    ++line;
    sorter.add(cli::SortedRecord{line, static_cast<long long>(at), text.size()}, a);
    at = end + 2;
  }
  std::vector<long long> lines;
  sorter.forEach([&](const cli::SortedRecord& r) { lines.push_back(r.line); });
  return lines;
}

TEST_F(SortBoundsTest, AWatchedSortKeepsTheOrderAndItsWatchStopsIt) {
  // Enough records for the parts to sort on threads, in memory and spilled into runs.
  struct Stop {};
  for (const std::size_t bound : {std::size_t{256} << 20, std::size_t{16} << 20}) {
    int looks = 0;
    const std::vector<long long> unwatched = sortedLines(200000, bound, {});
    const std::vector<long long> watched = sortedLines(200000, bound, [&] { ++looks; });
    EXPECT_EQ(watched, unwatched) << bound;
    EXPECT_GT(looks, 0) << bound;
    // A stop at the watch's first look, while the parts are sorting, comes out of the sort
    // (of forEach in memory, of add where the bound spills) and nothing is handed on.
    looks = 0;
    EXPECT_THROW(sortedLines(200000, bound,
                             [&] {
                               ++looks;
                               throw Stop{};
                             }),
                 Stop)
        << bound;
    EXPECT_EQ(looks, 1) << bound;
  }
}

}  // namespace
}  // namespace quill::test
