// OpenFile: opening a data file safely and writing whole synced lines; its items are read by the
// item stream.
#include "files/open_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "base/fault.h"
#include "base/open_flags.h"
#include "files/file_calls.h"
#include "files/folders.h"
#include "files/same_file.h"

namespace quill {
namespace {

constexpr mode_t kNewFileMode = 0666;  // less the umask

// Opens the descriptor for `mode`, without emptying anything. Sets `created` when this open made
// the file. Returns -1 with errno set on failure.
int openDescriptor(Mode mode, const std::string& name, bool& created) {
  created = false;
  // A terminal named as a data file never becomes the controlling one.
  int flags = kOpenBaseFlags | O_NOCTTY | O_NONBLOCK;
  switch (mode) {
    case Mode::Input:
      return openRetrying(name.c_str(), flags | O_RDONLY);
    case Mode::Output:
      flags |= O_WRONLY;
      break;
    case Mode::Append:
      flags |= O_WRONLY | O_APPEND;
      break;
  }
  int fd = openForWriting(name.c_str(), flags);
  if (fd >= 0 || errno != ENOENT) return fd;
  fd = openForWriting(name.c_str(), flags | O_CREAT | O_EXCL, kNewFileMode);
  if (fd >= 0 || errno != EEXIST) {
    created = fd >= 0;
    return fd;
  }
  // The name appeared meanwhile, or it is a symbolic link to a missing file: open it as it is.
  fd = openForWriting(name.c_str(), flags | O_CREAT, kNewFileMode);
  created = fd >= 0;
  return fd;
}

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something else";
}

Fault notRegular(const std::string& what, const std::string& name, mode_t mode) {
  return Fault(what + " " + quotedName(name) + ": it is " + kindOf(mode) + ", not a regular file");
}

// Opens `name` in `mode` as a regular file, blocking reads and writes; "O" empties it. Returns
// the descriptor. Throws Fault, `what` first.
OwnedFd openRegular(Mode mode, const std::string& name, const std::string& what) {
  if (name.empty()) throw systemFault(what, name, ENOENT);

  bool created = false;
  OwnedFd file(openDescriptor(mode, name, created));
  const int fd = file.get();
  if (fd < 0) {
    int err = errno;
    struct stat st;
    // A directory opened for writing fails with EISDIR and a FIFO without a reader with ENXIO:
    // say what the name is instead.
    if ((err == EISDIR || err == ENXIO) && ::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      throw notRegular(what, name, st.st_mode);
    }
    throw systemFault(what, name, err);
  }

  struct stat st;
  if (::fstat(fd, &st) != 0) {
    throw systemFault(what, name, errno);
  }
  if (!S_ISREG(st.st_mode)) {
    throw notRegular(what, name, st.st_mode);
  }
  int flags = ::fcntl(fd, F_GETFL);
  int err = 0;
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) err = errno;
  if (err == 0 && mode == Mode::Output && !created) err = truncateTo(fd, 0);
  if (err == 0 && created) err = syncFolderOf(name);
  if (err != 0) throw systemFault(what, name, err);
  return file;
}

// How long the append waits between two tries of the lock.
constexpr std::chrono::milliseconds kLockRetry{10};

// Releases the append lock however the write ends.
struct AppendLock {
  int fd = -1;
  ~AppendLock() {
    if (fd >= 0) ::flock(fd, LOCK_UN);
  }
};

}  // namespace

OpenFile::OpenFile(Mode mode, const std::string& name, std::string_view role)
    : mode_(mode), name_(name), role_(role) {
  fd_ = openRegular(mode, name, "cannot open " + role_);
  if (mode == Mode::Input) items_ = std::make_unique<ItemStream>(fd_.get(), role_, name_);
}

bool OpenFile::lockForAppend() {
  for (;;) {
    while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      // A file system without locks (ENOLCK, EOPNOTSUPP...): the append goes in unlocked, as
      // it always did.
      if (errno != EWOULDBLOCK) return false;
      if (lockWait_) {
        lockWait_(kLockRetry);
      } else {
        std::this_thread::sleep_for(kLockRetry);
      }
    }
    // A rewrite of the answer file renames its new file over the old one under this lock: once
    // the lock is had, the open file must still be the one that has the name.
    if (sameFile(fd_.get(), name_)) return true;
    // The old descriptor is closed, and its lock with it.
    fd_ = openRegular(Mode::Append, name_, "cannot open " + role_);
  }
}

OpenFile::~OpenFile() = default;

void OpenFile::writeLine(std::string_view text) {
  if (mode_ == Mode::Input) {
    throw Fault("cannot write to " + role_ + " " + quotedName(name_) + ": it is open for reading");
  }
  std::string line;
  line.reserve(text.size() + 2);
  line += text;
  line += "\r\n";

  AppendLock lock;
  if (mode_ == Mode::Append && lockForAppend()) lock.fd = fd_.get();

  // Where this line begins: the end of the file for "A" (the size now), the offset for "O".
  off_t lineStart;
  if (mode_ == Mode::Append) {
    struct stat st;
    if (::fstat(fd_.get(), &st) != 0) throw systemFault("cannot write to " + role_, name_, errno);
    lineStart = st.st_size;
  } else {
    lineStart = ::lseek(fd_.get(), 0, SEEK_CUR);
    if (lineStart < 0) throw systemFault("cannot write to " + role_, name_, errno);
  }

  if (const int err = writeWhole(fd_.get(), line)) writeFailed(err, lineStart);
  while (fileCalls().syncData(fd_.get()) != 0) {
    if (errno != EINTR) writeFailed(errno, lineStart);
  }
}

void OpenFile::writeFailed(int err, off_t lineStart) {
  // Cut off whatever part of the line got in, so the file holds whole lines only.
  const int cutErr = truncateTo(fd_.get(), lineStart);
  if (mode_ == Mode::Output) ::lseek(fd_.get(), lineStart, SEEK_SET);
  Fault fault = systemFault("cannot write to " + role_, name_, err);
  if (cutErr == 0) throw fault;
  // Then a part of the line may stay at the end of the file: say so, with the reason.
  throw Fault(std::string(fault.what()) + "; and cannot cut the part of the line written off " +
              "again, so the file may end in a part of it: " + reasonOf(cutErr));
}

void OpenFile::notReading() const {
  throw Fault("cannot read " + role_ + " " + quotedName(name_) + ": it is open for writing");
}

std::vector<std::string> OpenFile::readItems(int count) {
  std::vector<std::string> items(count > 0 ? static_cast<size_t>(count) : 0);
  readItemsInto(items.data(), count);
  return items;
}

void OpenFile::readItemsInto(std::string* items, int count) {
  requireReading();
  items_->readInto(items, count);
}

}  // namespace quill
