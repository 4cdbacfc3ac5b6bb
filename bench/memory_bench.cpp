// memory_bench: the peak memory of reading a 1 GB answer file record by record with the reader
// that QXFIND uses, beside the longest record in it and the program's own size before reading.
// The file is made in a new folder under /tmp (when there is room) and removed afterwards.
#include <sys/resource.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <string>

#include "answer_files.h"
#include "datafiles.h"
#include "filestore.h"
#include "printer.h"

namespace {

constexpr std::size_t kFileBytes = 1000u * 1000u * 1000u;
constexpr std::size_t kLongAnswer = 1u << 20;  // one record of 1 MiB in the middle

long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main() {
  struct statvfs disk {};
  if (statvfs("/tmp", &disk) != 0 || disk.f_bavail * disk.f_frsize < 3 * kFileBytes) {
    std::printf("Peak memory: skipped, /tmp has less than 3 GB free\n");
    return 0;
  }
  const std::string folder = bench::makeFolder("quill-memory-bench");
  const std::string path = folder + "/BIG.ANS";
  const bench::AnswerFileFacts facts = bench::writeAnswerFileOfSize(path, kFileBytes, kLongAnswer);

  const long before = peakKilobytes();
  quill::LpPrinter printer(true);
  quill::FileStore files(printer);
  quill::openAnswerFile(files, path);
  std::size_t records = 0;
  std::size_t longest = 0;
  while (!quill::answerFileAtEnd(files)) {
    const quill::Record record = quill::readRecord(files);
    std::size_t size = 0;
    for (const std::string& answer : record) size += answer.size();
    if (size > longest) longest = size;
    ++records;
  }
  quill::closeAnswerFile(files);
  const long peak = peakKilobytes();
  bench::removeFolder(folder);

  std::printf("Peak memory reading %.2f GB (%zu records) record by record\n", facts.bytes / 1e9,
              records);
  std::printf(
      "  peak RSS %.1f MB   reference: longest record %.2f MB (%zu records read, "
      "%zu expected), RSS before reading %.1f MB   ratio to longest %.2f   "
      "(target: under 8 MB)\n",
      peak / 1024.0, facts.longestLine / 1048576.0, records, facts.records, before / 1024.0,
      (peak / 1024.0) / (facts.longestLine / 1048576.0));
  (void)longest;
  return 0;
}
