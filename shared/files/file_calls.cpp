// FileCalls: the system's own calls, and the one pointer a test's double replaces.
#include "files/file_calls.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace quill {
namespace {

// Routes the calls that change files through one process-wide pointer, which starts at the object
// that forwards to the system. The helpers below ask for it again on each try, and return an errno
// where their callers may want to throw. The pointer is not atomic, so an override belongs in
// place before other threads make calls.
FileCalls systemCalls;
FileCalls* current = &systemCalls;

}  // namespace

int FileCalls::open(const char* name, int flags, mode_t perms) {
  return ::open(name, flags, perms);
}
int FileCalls::makeTemporary(char* templ, int flags) { return ::mkostemp(templ, flags); }
ssize_t FileCalls::write(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}
ssize_t FileCalls::copyFileRange(int in, loff_t* inOffset, int out, std::size_t size) {
  // With no output offset, the data lands at the position of `out` and moves it on; the input is
  // read at *inOffset, which advances while the position of `in` stays.
  return ::copy_file_range(in, inOffset, out, nullptr, size, 0);
}
int FileCalls::syncData(int fd) { return ::fdatasync(fd); }
int FileCalls::sync(int fd) { return ::fsync(fd); }
int FileCalls::truncate(int fd, off_t size) { return ::ftruncate(fd, size); }
int FileCalls::rename(const char* from, const char* to) { return ::rename(from, to); }
int FileCalls::link(const char* from, const char* to) { return ::link(from, to); }
int FileCalls::syncFolder(int fd) { return ::fsync(fd); }
int FileCalls::changeMode(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileCalls::changeOwner(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }

FileCalls& fileCalls() { return *current; }

// Overrides nest, each holding the one before it, so they must end in reverse order.
FileCallsOverride::FileCallsOverride(FileCalls& calls) : previous_(current) { current = &calls; }
FileCallsOverride::~FileCallsOverride() { current = previous_; }

int openForWriting(const char* name, int flags, mode_t perms) {
  int fd;
  do {
    fd = fileCalls().open(name, flags, perms);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int writeWhole(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = fileCalls().write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Zero bytes written would leave `data` unchanged and the loop endless.
    if (n == 0) return EIO;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int truncateTo(int fd, off_t size) {
  while (fileCalls().truncate(fd, size) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace quill
