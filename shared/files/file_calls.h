// FileCalls: the system calls through which the data files, the answer-file rewrites and the
// all-or-nothing writes change files. Every such call goes through fileCalls(), so that a test can
// put a double in place of the system and fail any one of them with the errno it chooses.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace quill {

// The kinds of call a double counts and fails.
enum class FileCall {
  Open,        // open(2) for writing, and the creation of a temporary file
  Write,       // write(2), and copy_file_range(2) onto a file being written
  Sync,        // fsync(2) or fdatasync(2) of a file
  Truncate,    // ftruncate(2)
  Rename,      // rename(2)
  SyncFolder,  // fsync(2) of a folder
  Link,        // link(2)
  Chmod,       // fchmod(2) and fchown(2)
};
inline constexpr int kFileCallKinds = 8;

// The system's calls, each as its manual page says (-1 and errno on failure; EINTR is the
// caller's to retry). A double derives from it and calls these for what it lets through.
class FileCalls {
 public:
  virtual ~FileCalls() = default;
  virtual int open(const char* name, int flags, mode_t perms);
  // mkostemp(3): `templ` ends in XXXXXX, which becomes the name made.
  virtual int makeTemporary(char* templ, int flags);
  virtual ssize_t write(int fd, const void* data, std::size_t size);
  virtual ssize_t copyFileRange(int in, loff_t* inOffset, int out, std::size_t size);
  virtual int syncData(int fd);  // fdatasync
  virtual int sync(int fd);      // fsync
  virtual int truncate(int fd, off_t size);
  virtual int rename(const char* from, const char* to);
  virtual int link(const char* from, const char* to);
  virtual int syncFolder(int fd);
  virtual int changeMode(int fd, mode_t mode);
  virtual int changeOwner(int fd, uid_t owner, gid_t group);
};

// The calls in use: the system's unless a test has put others in place.
FileCalls& fileCalls();

// Puts `calls` in place of the system's until the object is gone (a test's double).
class FileCallsOverride {
 public:
  explicit FileCallsOverride(FileCalls& calls);
  ~FileCallsOverride();
  FileCallsOverride(const FileCallsOverride&) = delete;
  FileCallsOverride& operator=(const FileCallsOverride&) = delete;

 private:
  FileCalls* previous_;
};

// open(2) through fileCalls(), retried when a signal interrupts it.
int openForWriting(const char* name, int flags, mode_t perms = 0);
// write(2) through fileCalls() until all of `data` is in (a signal's interruption retried): 0, or
// the errno of the write that failed (EIO for one that wrote nothing).
int writeWhole(int fd, std::string_view data);
// ftruncate(2) through fileCalls(), retried when a signal interrupts it: 0, or its errno.
int truncateTo(int fd, off_t size);

}  // namespace quill
