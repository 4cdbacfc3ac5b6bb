// scan_bench: the two readers of the scanner on every scan variant the processor has (AVX2, SSE2,
// portable; each forced in turn), in MB/s over an answer file of 1,000,000 records: ten items at
// a time as readRecord reads them, lines as quill reads them, and a 1 MiB read + memchr scan of
// the same file for reference.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "answer_files.h"
#include "files/block_scan.h"
#include "files/open_file.h"
#include "files/record_lines.h"
#include "model/item_limit.h"
#include "rates.h"

namespace {

constexpr std::size_t kRecords = 1000000;
constexpr quill::ScanKind kScans[] = {quill::ScanKind::Avx2, quill::ScanKind::Sse2,
                                      quill::ScanKind::Portable};

// Both are set in main before any benchmark runs, and every iteration reads them.
std::string gPath;
bench::AnswerFileFacts gFacts;

// Times one scan kind: it is forced before the first file is opened, and each iteration opens the
// file anew and reads it to its end, ten items to a record.
void readTenItems(benchmark::State& state, quill::ScanKind kind) {
  quill::forceScan(kind);
  for (auto _ : state) {
    quill::OpenFile file(quill::Mode::Input, gPath, "answer file");
    // Declared outside the loop over records, so the ten strings can keep their capacity from one
    // record to the next.
    std::string record[10];
    std::size_t records = 0;
    while (!file.atEnd()) {
      file.readItemsInto(record, 10);
      benchmark::DoNotOptimize(record);
      ++records;
    }
    if (records != gFacts.records) state.SkipWithError("wrong number of records");
  }
  // Without this the forced kind would still be set for later benchmarks and for main's call to
  // currentScan().
  quill::clearForcedScan();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gFacts.bytes));
}

void readLines(benchmark::State& state, quill::ScanKind kind) {
  quill::forceScan(kind);
  for (auto _ : state) {
    quill::OpenFile file(quill::Mode::Input, gPath, "answer file");
    // Reads through the descriptor that `file` owns, so `file` must be declared first and
    // destroyed last.
    quill::RecordLines lines(file.descriptor(), gPath, quill::kFieldCount, quill::kMaxItemBytes);
    quill::RecordLine line;
    std::size_t records = 0;
    while (lines.next(line)) {
      benchmark::DoNotOptimize(line.items);
      // Adds 1 for a record and 0 for any other line, so the total can be checked against
      // gFacts.records.
      records += line.isRecord();
    }
    if (records != gFacts.records) state.SkipWithError("wrong number of records");
  }
  quill::clearForcedScan();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gFacts.bytes));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = bench::makeFolder("quill-scan-bench");
  gPath = folder + "/BENCH.ANS";
  gFacts = bench::writeAnswerFile(gPath, kRecords);
  std::printf("Answer file: %zu records, %.1f MB\n", gFacts.records, gFacts.bytes / 1e6);
  for (const quill::ScanKind kind : kScans) {
    // A kind the processor lacks is never registered, so it has no rate below.
    if (!quill::hasScan(kind)) continue;
    const std::string name = quill::scanName(kind);
    benchmark::RegisterBenchmark(("readTenItems_" + name).c_str(), readTenItems, kind)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(("readLines_" + name).c_str(), readLines, kind)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
  }
  std::map<std::string, double> rates = bench::runBesideMemchrScan(argc, argv, gPath, gFacts);
  // Only now can the folder go: each iteration opens the answer file again.
  bench::removeFolder(folder);
  const double fastest =
      rates["readTenItems_" + std::string(quill::scanName(quill::currentScan()))];
  for (const quill::ScanKind kind : kScans) {
    const std::string name = quill::scanName(kind);
    const double items = rates["readTenItems_" + name];
    const double lines = rates["readLines_" + name];
    // operator[] gives 0 for a benchmark that did not run, such as one the command line filtered
    // out; skipping it also avoids dividing by zero.
    if (items <= 0 || lines <= 0) continue;
    // Every rate is over the same bytes, so the inverse ratio of rates is the ratio of times: 3000
    // MB/s against 1500 MB/s prints 2.00.
    std::printf("Scan %-8s readRecord %5.0f MB/s (%.2f x the fastest's time)   lines %5.0f MB/s\n",
                name.c_str(), items / 1e6, fastest / items, lines / 1e6);
  }
  return 0;
}
