// A look-up cut into chunks on threads gives what the one reader gives: the same rows in the same
// order with the same line numbers, the same count, --limit across chunks, and the same first bad
// line reported after the same rows, wherever the chunks are cut (every byte a cut, and more).
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/failure.h"
#include "core/query.h"
#include "files/database.h"
#include "files/ordered_chunks.h"
#include "quill_run.h"
#include "temp_dir.h"

namespace quill::test {
namespace {

struct Found {
  std::string rows;  // the output, then the message of what was thrown
  long long matches = -1;
  bool operator==(const Found&) const = default;
};

void PrintTo(const Found& f, std::ostream* os) { *os << f.matches << ":\n" << f.rows; }

// `find F A CONDITIONS --format csv` in this process, cut as `plan` says.
Found findWith(const std::vector<std::string>& conditions, long long limit, bool count,
               const ChunkPlan& plan) {
  Database db = openDatabase("F", "A");
  cli::QueryOptions query;
  query.conditions = conditions;
  query.count = count;
  const cli::Matcher matcher(db.names, conditions, false, false, "the value to find");
  cli::Output out("-");
  cli::RowWriter writer(cli::Format::Csv, db.names, true, out);
  Found found;
  try {
    found.matches = cli::runQuery(db, query, matcher, {out, writer, limit, true, plan});
  } catch (const std::exception& e) {
    found.rows = out.buffer() + "thrown: " + e.what();
    return found;
  }
  found.rows = out.buffer();
  return found;
}

// Every record line sound but the one at `badLine` (when not 0), which has nine answers; the
// third answer of every seventh is V, and "NeEdLe" is in every fifth.
std::string records(int count, int badLine, bool lastLineEnd) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += "r" + std::to_string(i) + ",a" + std::string(static_cast<std::size_t>(i % 13), 'x');
    text += i % 7 == 0 ? ",V" : ",v" + std::to_string(i);
    text += i % 5 == 0 ? ",xNeEdLey" : ",needl";
    text += i == badLine ? ",e,f,g,h,i" : ",e,f,g,h,i,j";
    if (i < count || lastLineEnd) text += i % 3 == 0 ? "\n" : "\r\n";
  }
  return text;
}

class ChunksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile("F", fieldFileOf({"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", "A10"}));
  }
  // Each look-up cut into chunks of every size in `sizes` on three threads, against the one
  // reader.
  void expectSameCuts(const std::vector<long long>& sizes) {
    struct Case {
      std::vector<std::string> conditions;
      long long limit;
      bool count;
    };
    const std::vector<Case> cases = {
        {{"3=V"}, -1, false},     {{"~needle"}, -1, false}, {{"4~needle"}, -1, true},
        {{}, -1, false},          {{"~needle"}, 3, false},  {{"2~ax"}, 1, false},
        {{"~needle"}, 100, true},
    };
    const ChunkPlan one{.threads = 1};
    for (const Case& c : cases) {
      const Found alone = findWith(c.conditions, c.limit, c.count, one);
      for (const long long size : sizes) {
        const ChunkPlan cut{.threads = 3, .chunkBytes = size, .threadsFrom = 0};
        ASSERT_EQ(findWith(c.conditions, c.limit, c.count, cut), alone)
            << (c.conditions.empty() ? "" : c.conditions[0]) << " limit " << c.limit
            << " chunks of " << size;
      }
    }
  }
  TempDir dir_;
};

TEST_F(ChunksTest, EveryCutGivesTheOneReadersRowsCountsAndLimits) {
  writeFile("A", records(40, 0, true));
  expectSameCuts({1, 2, 3, 7, 64, 700});
  writeFile("A", records(40, 0, false));  // the last line without its line end
  expectSameCuts({1, 5, 64});
}

TEST_F(ChunksTest, TheFirstBadLineIsReportedAfterTheRowsBeforeItWhereverItIs) {
  for (const int bad : {1, 17, 40}) {
    writeFile("A", records(40, bad, true));
    expectSameCuts({1, 9, 64});
  }
  // A bad line after the limit is never reached, in any chunk.
  writeFile("A", records(40, 30, true));
  const ChunkPlan cut{.threads = 3, .chunkBytes = 16, .threadsFrom = 0};
  const Found limited = findWith({"3=V"}, 2, false, cut);
  EXPECT_EQ(limited.matches, 2);
  EXPECT_EQ(limited.rows.find("thrown"), std::string::npos) << limited.rows;
  EXPECT_NE(findWith({"3=V"}, 5, false, cut).rows.find("thrown: A:30: "), std::string::npos);
}

TEST_F(ChunksTest, ALineLongerThanAChunksReaderHoldsIsReadByTheOneReader) {
  // An answer of 5 MB in a record, between sound ones: the rows before, at and after it.
  std::string text = records(40, 0, true);
  text += "long," + std::string(5 << 20, 'q') + ",V,needle,e,f,g,h,i,j\r\n";
  text += records(40, 0, true);
  writeFile("A", text);
  const Found alone = findWith({"3=V"}, -1, false, ChunkPlan{.threads = 1});
  EXPECT_EQ(alone.matches, 11);
  for (const long long size : {64 << 10, 1 << 20}) {
    const ChunkPlan cut{.threads = 3, .chunkBytes = size, .threadsFrom = 0};
    EXPECT_EQ(findWith({"3=V"}, -1, false, cut), alone) << "chunks of " << size;
  }
}

TEST(OrderedChunks, ResultsComeInFileOrderAndAFailureInItsPlace) {
  // Chunk 0 is done only after chunk 5 and still comes first; the chunk that threw rethrows when
  // its turn comes, and a taker that stops there leaves the rest to the destructor.
  std::promise<void> fifthDone;
  std::shared_future<void> fifth = fifthDone.get_future().share();
  OrderedChunks<long long> chunks(100, 10, 4, [&](const OrderedChunks<long long>::Chunk& c) {
    if (c.index == 0) fifth.wait();
    if (c.index == 5) fifthDone.set_value();
    if (c.index == 7) throw std::runtime_error("chunk 7");
    return c.begin * 1000 + c.end;
  });
  ASSERT_EQ(chunks.count(), 10u);
  for (long long i = 0; i < 7; ++i) EXPECT_EQ(chunks.next(), i * 10 * 1000 + i * 10 + 10);
  EXPECT_THROW(chunks.next(), std::runtime_error);
}

}  // namespace
}  // namespace quill::test
