// What the reader benchmarks share: running them beside the reference scan, keeping each one's
// bytes per second by name for the ratios printed after the table.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "answer_files.h"

namespace bench {

// Adds "memchrScan", the 1 MiB read + memchr scan of the file at `path` (which `facts`
// describes), to the registered benchmarks, runs those the command line asks for beside Google
// Benchmark's table, and returns the bytes per second of each by its function's name.
std::map<std::string, double> runBesideMemchrScan(int& argc, char** argv, const std::string& path,
                                                  const AnswerFileFacts& facts);

}  // namespace bench
