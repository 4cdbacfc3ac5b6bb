// What the fuzz targets share: the end of a run that found a rule broken, a mark that leaves a
// function out of the coverage, and the fuzzed bytes as a file of their own.
#pragma once

#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// The model checks walk fillers byte by byte and give the fuzzer no guidance worth their cost.
#if defined(__clang__)
#define QUILL_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define QUILL_NO_COVERAGE
#endif

namespace quill::fuzz {

// Says what `target` found wrong and ends the process, so that the fuzzer keeps the input.
[[noreturn]] inline void fail(const char* target, const char* what) {
  std::fprintf(stderr, "%s: %s\n", target, what);
  std::abort();
}

// The fuzzed bytes as a file, for the targets whose readers take a descriptor or a name: a
// memory file made once per process (so nothing is left behind however the process ends),
// emptied and rewritten for each input.
class ScratchFile {
 public:
  // `target` names the fuzz target in the message of a failure, which ends the process.
  explicit ScratchFile(const char* target) : target_(target), fd_(::memfd_create(target, 0)) {
    if (fd_ < 0) fail("cannot make the scratch file");
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  int fd() const { return fd_; }
  // A name that opens the file again.
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

  // Replaces the file's bytes with `bytes`, and moves the offset to the start.
  void write(std::string_view bytes) const {
    if (::ftruncate(fd_, 0) != 0) fail("cannot empty the scratch file");
    off_t at = 0;
    while (!bytes.empty()) {
      const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), at);
      if (n <= 0) fail("cannot write the scratch file");
      bytes.remove_prefix(static_cast<std::size_t>(n));
      at += n;
    }
    rewind();
  }

  void rewind() const {
    if (::lseek(fd_, 0, SEEK_SET) != 0) fail("cannot rewind the scratch file");
  }

 private:
  [[noreturn]] void fail(const char* what) const { fuzz::fail(target_, what); }

  const char* target_;
  int fd_;
};

}  // namespace quill::fuzz
