// memory_bench: the peak memory of reading a 1 GB answer file record by record with the reader
// that QXFIND uses, beside the longest record in it and the reading process's own size before it
// opens the file. The file is made in a new folder under /tmp (when there is room) and removed
// afterwards; the reading runs in a fresh process (this program again, with --read), so its peak
// holds nothing of the making.
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "answer_files.h"
#include "datafiles.h"
#include "filestore.h"

namespace {

constexpr std::size_t kFileBytes = 1000u * 1000u * 1000u;
constexpr std::size_t kLongAnswer = 1u << 20;  // one record of 1 MiB in the middle

long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

long residentKilobytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// Reads every record of the file and prints the figures on one line: records, peak and starting
// RSS in kB, the longest record's answers in bytes.
int readAll(const char* path) {
  const long before = residentKilobytes();
  quill::FileStore files;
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
  std::printf("%zu %ld %ld %zu\n", records, peakKilobytes(), before, longest);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return readAll(argv[2]);

  struct statvfs disk {};
  if (statvfs("/tmp", &disk) != 0 || disk.f_bavail * disk.f_frsize < 3 * kFileBytes) {
    std::printf("Peak memory: skipped, /tmp has less than 3 GB free\n");
    return 0;
  }
  const std::string folder = bench::makeFolder("quill-memory-bench");
  const std::string path = folder + "/BIG.ANS";
  const bench::AnswerFileFacts facts = bench::writeAnswerFileOfSize(path, kFileBytes, kLongAnswer);

  int pipeFds[2];
  if (pipe(pipeFds) != 0) return 2;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    execl("/proc/self/exe", argv[0], "--read", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  char text[256] = {};
  const ssize_t n = read(pipeFds[0], text, sizeof text - 1);
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  bench::removeFolder(folder);

  std::size_t records = 0, longest = 0;
  long peak = 0, before = 0;
  if (n <= 0 || std::sscanf(text, "%zu %ld %ld %zu", &records, &peak, &before, &longest) != 4) {
    std::printf("Peak memory: the reading process failed (status %d)\n", status);
    return 0;
  }
  const double peakMb = peak / 1024.0;
  const double longestMb = facts.longestLine / 1048576.0;
  std::printf("Peak memory reading %.2f GB (%zu of %zu records) record by record\n",
              facts.bytes / 1e9, records, facts.records);
  const double startMb = before / 1024.0;
  std::printf(
      "  peak RSS %.1f MB (%.1f MB before opening, so reading added %.1f MB)   reference: "
      "longest record %.2f MB   added / longest %.2f   (target: peak under 8 MB)\n",
      peakMb, startMb, peakMb - startMb, longestMb, (peakMb - startMb) / longestMb);
  return 0;
}
