// The reference scan benchmark and the rate-keeping reporter.
#include "rates.h"

#include <unistd.h>

namespace bench {

namespace {

// Google Benchmark's table, and the bytes per second of each benchmark by its function's name.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  RateReporter();
  void ReportRuns(const std::vector<Run>& runs) override;

  std::map<std::string, double> rates;
};

void registerMemchrScan(const std::string& path, const AnswerFileFacts& facts) {
  benchmark::RegisterBenchmark(
      "memchrScan",
      [&path, &facts](benchmark::State& state) {
        std::vector<char> buffer;
        for (auto _ : state) {
          const std::size_t lines = memchrLines(path, buffer);
          benchmark::DoNotOptimize(lines);
          if (lines != facts.records) state.SkipWithError("wrong number of lines");
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * facts.bytes));
      })
      ->Unit(benchmark::kMillisecond)
      ->MinTime(1.0);
}

RateReporter::RateReporter()
    : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

void RateReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    auto it = run.counters.find("bytes_per_second");
    // The name holds its arguments ("readRecords/min_time:1.000"): keep the function's name.
    const std::string name = run.benchmark_name();
    if (it != run.counters.end()) rates[name.substr(0, name.find('/'))] = it->second.value;
  }
}

}  // namespace

std::map<std::string, double> runBesideMemchrScan(int& argc, char** argv, const std::string& path,
                                                  const AnswerFileFacts& facts) {
  registerMemchrScan(path, facts);
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.rates;
}

}  // namespace bench
