// scan_bench: the item reader on the scan this binary was built with (SIMD or portable), in
// MB/s over an answer file of 1,000,000 records: ten items at a time as readRecord reads them,
// lines as quill reads them, and a 1 MiB read + memchr scan of the same file for reference.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "answer_files.h"
#include "item_ends.h"
#include "item_limit.h"
#include "open_file.h"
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

void memchrScan(benchmark::State& state) {
  std::vector<char> buffer;
  for (auto _ : state) {
    const std::size_t lines = bench::memchrLines(gPath, buffer);
    benchmark::DoNotOptimize(lines);
    if (lines != gFacts.records) state.SkipWithError("wrong number of lines");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gFacts.bytes));
}
BENCHMARK(memchrScan)->Unit(benchmark::kMillisecond)->MinTime(1.0);

class RateReporter : public benchmark::ConsoleReporter {
 public:
  RateReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("bytes_per_second");
      const std::string name = run.benchmark_name();
      if (it != run.counters.end()) rates[name.substr(0, name.find('/'))] = it->second.value;
    }
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = bench::makeFolder("quill-scan-bench");
  gPath = folder + "/BENCH.ANS";
  gFacts = bench::writeAnswerFile(gPath, kRecords);
  std::printf("Item scan: %s; answer file: %zu records, %.1f MB\n", quill::itemScanKind(),
              gFacts.records, gFacts.bytes / 1e6);
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  bench::removeFolder(folder);
  // One line for run.sh to set beside the other scan's: kind, then MB/s of each.
  std::printf("SCAN %s readRecord %.0f lines %.0f memchr %.0f\n", quill::itemScanKind(),
              reporter.rates["readTenItems"] / 1e6, reporter.rates["readLines"] / 1e6,
              reporter.rates["memchrScan"] / 1e6);
  return 0;
}
