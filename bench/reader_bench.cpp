// reader_bench: the item reader that QXFIND uses (openAnswerFile, answerFileAtEnd, readRecord)
// over an answer file of 1,000,000 records, in MB/s, beside a plain scan of the same file: read
// 1 MiB at a time and find every line end with memchr. Both read the file from the page cache.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "answer_files.h"
#include "datafiles.h"
#include "filestore.h"
#include "rates.h"

namespace {

constexpr std::size_t kRecords = 1000000;

std::string gPath;
bench::AnswerFileFacts gFacts;

void readRecords(benchmark::State& state) {
  for (auto _ : state) {
    quill::FileStore files;
    quill::openAnswerFile(files, gPath);
    std::size_t records = 0;
    // One current record, read into again and again, as QXFIND holds it.
    quill::Record record;
    while (!quill::answerFileAtEnd(files)) {
      quill::readRecord(files, record);
      benchmark::DoNotOptimize(record);
      ++records;
    }
    quill::closeAnswerFile(files);
    if (records != gFacts.records) state.SkipWithError("wrong number of records");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gFacts.bytes));
}
BENCHMARK(readRecords)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = bench::makeFolder("quill-reader-bench");
  gPath = folder + "/BENCH.ANS";
  gFacts = bench::writeAnswerFile(gPath, kRecords);
  std::printf("Answer file: %zu records, %.1f MB\n", gFacts.records, gFacts.bytes / 1e6);

  std::map<std::string, double> rates = bench::runBesideMemchrScan(argc, argv, gPath, gFacts);
  bench::removeFolder(folder);

  const double reader = rates["readRecords"] / 1e6;
  const double scan = rates["memchrScan"] / 1e6;
  if (reader > 0 && scan > 0) {
    std::printf(
        "Item reader: readRecord %.0f MB/s   reference: 1 MiB read + memchr %.0f MB/s   "
        "ratio %.2f   (target >= 0.5)\n",
        reader, scan, reader / scan);
  }
  return 0;
}
