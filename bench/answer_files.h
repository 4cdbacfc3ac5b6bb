// Answer files for the benchmarks: record lines of ten answers, made up the same way every run.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct AnswerFileFacts {
  std::size_t records = 0;
  std::size_t bytes = 0;
  std::size_t longestLine = 0;  // the longest record line, CR LF included
};

// Writes `records` record lines to `path` (replacing it): ten answers of 0 to 15 letters and
// blanks each, so a line is 11 to 161 bytes and about 86 on average. When `longAnswer` is not 0,
// the record in the middle has one answer of that many bytes. Exits the benchmark on failure.
AnswerFileFacts writeAnswerFile(const std::string& path, std::size_t records,
                                std::size_t longAnswer = 0);

// Writes record lines until the file holds at least `bytes` bytes; otherwise as above.
AnswerFileFacts writeAnswerFileOfSize(const std::string& path, std::size_t bytes,
                                      std::size_t longAnswer = 0);

// The answer file of the look-up benchmarks: `records` record lines of ten answers of 0 to 15
// letters and blanks, from a fixed sequence of its own. Answer 3 of each record whose index (from
// 0) `hasNeedle` picks is `needle` instead; with `numbers`, answer 5 is a number from 0 to 99999.
// Returns the bytes written. Exits the benchmark on failure.
std::size_t writeLookUpFile(const std::string& path, int records,
                            const std::function<bool(int)>& hasNeedle, const std::string& needle,
                            bool numbers);

// The reference scan: reads the file 1 MiB at a time into `buffer` and counts its line ends
// with memchr.
std::size_t memchrLines(const std::string& path, std::vector<char>& buffer);

// Makes a new folder under /tmp and returns its path; removes it and what it holds when
// `removeFolder` is called with it.
std::string makeFolder(const char* prefix);
void removeFolder(const std::string& folder);

}  // namespace bench
