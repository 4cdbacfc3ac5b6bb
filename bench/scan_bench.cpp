// scan_bench: the item reader on the scan this binary was built with (SIMD or portable), in
// MB/s over an answer file of 1,000,000 records: ten items at a time as readRecord reads them,
// lines as quill reads them, and a 1 MiB read + memchr scan of the same file for reference.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "answer_files.h"
#include "item_ends.h"
#include "item_limit.h"
#include "open_file.h"
#include "rates.h"
#include "record_lines.h"

namespace {

constexpr std::size_t kRecords = 1000000;

std::string gPath;
bench::AnswerFileFacts gFacts;

void readTenItems(benchmark::State& state) {
  for (auto _ : state) {
    quill::OpenFile file(quill::Mode::Input, gPath, "answer file");
    std::string record[10];
    std::size_t records = 0;
    while (!file.atEnd()) {
      file.readItemsInto(record, 10);
      benchmark::DoNotOptimize(record);
      ++records;
    }
    if (records != gFacts.records) state.SkipWithError("wrong number of records");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gFacts.bytes));
}
BENCHMARK(readTenItems)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void readLines(benchmark::State& state) {
  for (auto _ : state) {
    quill::OpenFile file(quill::Mode::Input, gPath, "answer file");
    quill::RecordLines lines(file.descriptor(), gPath, quill::kLineItems, quill::kMaxItemBytes);
    quill::RecordLine line;
    std::size_t records = 0;
    while (lines.next(line)) {
      benchmark::DoNotOptimize(line.items);
      records += line.isRecord();
    }
    if (records != gFacts.records) state.SkipWithError("wrong number of records");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gFacts.bytes));
}
BENCHMARK(readLines)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = bench::makeFolder("quill-scan-bench");
  gPath = folder + "/BENCH.ANS";
  gFacts = bench::writeAnswerFile(gPath, kRecords);
  std::printf("Item scan: %s; answer file: %zu records, %.1f MB\n", quill::itemScanKind(),
              gFacts.records, gFacts.bytes / 1e6);
  std::map<std::string, double> rates = bench::runBesideMemchrScan(argc, argv, gPath, gFacts);
  bench::removeFolder(folder);
  // One line for run.sh to set beside the other scan's: kind, then MB/s of each.
  std::printf("SCAN %s readRecord %.0f lines %.0f memchr %.0f\n", quill::itemScanKind(),
              rates["readTenItems"] / 1e6, rates["readLines"] / 1e6, rates["memchrScan"] / 1e6);
  return 0;
}
