// Answer files for the benchmarks: a small deterministic generator written in large blocks.
#include "answer_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {
namespace {

// Record lines are built in memory, gathered in a buffer and written out in blocks of about 1 MiB,
// while their sizes are counted as they are handed over. The writers by count and by size share
// one loop and one fixed-seed generator, so equal arguments give equal bytes; the look-up file has
// a loop and a sequence of its own. The remaining functions count the line ends of a file and make
// and remove a temporary folder. A failure to create or write prints its reason and exits with
// status 2.
class Writer {
 public:
  explicit Writer(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) fail("cannot create");
  }
  ~Writer() {
    // What is left below 1 MiB is written only here, so a Writer must be destroyed before its file
    // is read or measured.
    flush();
    ::close(fd_);
  }
  void add(const std::string& line) {
    buffer_ += line;
    if (buffer_.size() >= (1u << 20)) flush();
  }

 private:
  void flush() {
    // write may take fewer bytes than offered, so each turn goes on from `done`. A result of 0
    // counts as failure too, which keeps the loop from spinning.
    std::size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n <= 0) fail("cannot write");
      done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
  }
  [[noreturn]] void fail(const char* what) {
    std::perror((std::string(what) + " " + path_).c_str());
    std::exit(2);
  }

  std::string path_;
  int fd_ = -1;
  std::string buffer_;
};

class Lines {
 public:
  std::string next() {
    std::string line;
    for (int k = 0; k < 10; ++k) {
      if (k > 0) line += ',';
      const int length = static_cast<int>(step() % 16);
      for (int i = 0; i < length; ++i) {
        const std::uint32_t r = step() % 27;
        line += r == 26 ? ' ' : static_cast<char>('A' + r);
      }
    }
    line += "\r\n";
    return line;
  }

 private:
  std::uint32_t step() {
    // The 32-bit state wraps on overflow by design. The low 8 bits of such a generator repeat
    // after short periods, so step drops them before its callers take a remainder.
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  std::uint32_t state_ = 12345;
};

AnswerFileFacts write(const std::string& path, std::size_t records, std::size_t bytes,
                      std::size_t longAnswer) {
  Writer out(path);
  Lines lines;
  AnswerFileFacts facts;
  // The long record goes in the middle: by count, or by size.
  bool longDone = longAnswer == 0;
  auto take = [&](const std::string& line) {
    out.add(line);
    facts.records += 1;
    facts.bytes += line.size();
    facts.longestLine = std::max(facts.longestLine, line.size());
  };
  // A nonzero `records` selects counting and `bytes` is then ignored. By size, the last line is
  // written whole, so the file may end a little past `bytes`.
  while (records != 0 ? facts.records < records : facts.bytes < bytes) {
    // With 5 records the half is 2, so the long record becomes the third; with 1 record the half
    // is 0 and it is the only one.
    const bool middle = records != 0 ? facts.records >= records / 2 : facts.bytes >= bytes / 2;
    if (!longDone && middle) {
      // One long answer and nine empty ones: the line is longAnswer + 11 bytes. It counts as a
      // record but draws nothing from the generator.
      take(std::string(longAnswer, 'L') + ",,,,,,,,,\r\n");
      longDone = true;
      continue;
    }
    take(lines.next());
  }
  return facts;
}

}  // namespace

AnswerFileFacts writeAnswerFile(const std::string& path, std::size_t records,
                                std::size_t longAnswer) {
  return write(path, records, 0, longAnswer);
}

AnswerFileFacts writeAnswerFileOfSize(const std::string& path, std::size_t bytes,
                                      std::size_t longAnswer) {
  return write(path, 0, bytes, longAnswer);
}

std::size_t writeLookUpFile(const std::string& path, int records,
                            const std::function<bool(int)>& hasNeedle, const std::string& needle,
                            bool numbers) {
  Writer out(path);
  unsigned state = 12345;
  // The comma operator advances the state first and then yields its upper 16 bits, so each draw is
  // 0 to 65535.
  const auto next = [&] { return state = state * 1103515245u + 12345u, state >> 16; };
  std::string line;
  std::size_t bytes = 0;
  for (int r = 0; r < records; ++r) {
    line.clear();
    const bool needleHere = hasNeedle(r);
    for (int i = 0; i < 10; ++i) {
      if (i > 0) line += ',';
      // The needle is placed before any draw for this answer, so a different choice of needle
      // records also changes the made-up answers after them.
      if (i == 2 && needleHere) {
        line += needle;
        continue;
      }
      const bool number = numbers && i == 4;
      const unsigned length = next() % 16;
      for (unsigned k = 0; k < length; ++k) {
        const unsigned c = next() % 27;
        // A number field makes the same draws and throws the letters away, so the other answers
        // stay the same with or without `numbers`.
        if (!number) line += c == 26 ? ' ' : static_cast<char>('A' + c);
      }
      // Record 13 with a drawn length of 5 gives 102947 + 5 = 102952, cut to 2952. For large
      // indexes the unsigned product wraps, which is well defined.
      if (number) line += std::to_string((static_cast<unsigned>(r) * 7919u + length) % 100000u);
    }
    line += "\r\n";
    out.add(line);
    bytes += line.size();
  }
  return bytes;
}

std::size_t memchrLines(const std::string& path, std::vector<char>& buffer) {
  // The caller's buffer keeps its storage between calls, so repeated scans need not allocate
  // again.
  buffer.resize(1 << 20);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::size_t lines = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    const char* p = buffer.data();
    const char* end = p + n;
    // `p` steps past each line end found; at `end` the length is 0 and memchr returns null. One
    // byte cannot straddle two reads, so nothing is carried over.
    while ((p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr) {
      ++lines;
      ++p;
    }
  }
  ::close(fd);
  return lines;
}

std::string makeFolder(const char* prefix) {
  // mkdtemp overwrites the X's in place, so the pattern must be a writable string and afterwards
  // holds the real path.
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  return pattern;
}

void removeFolder(const std::string& folder) {
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      // unlink removes files but not folders, so the folder must stay flat for the rmdir below to
      // succeed.
      if (name != "." && name != "..") ::unlink((folder + "/" + name).c_str());
    }
    closedir(dir);
  }
  ::rmdir(folder.c_str());
}

}  // namespace bench
