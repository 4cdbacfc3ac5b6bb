// OpenFile: opening a data file safely, writing whole synced lines, and reading items through a
// fixed buffer, so memory stays bounded by the longest item.
#include "open_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>

#include "ending_signal.h"
#include "fault.h"
#include "folders.h"
#include "item_ends.h"
#include "item_limit.h"
#include "open_flags.h"

namespace quill {
namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr mode_t kNewFileMode = 0666;  // less the umask

// The buffer holds this many bytes past its end, so that a block can be loaded from any position
// before the end of what was read; the bits of bytes past the end are masked off.
constexpr size_t kBlock = kItemBlock;

// The first comma or LF in [p, stop), or stop; [p, stop) lies in the buffer.
const char* findItemEnd(const char* p, const char* stop) {
  for (; p < stop; p += kBlock) {
    const uint64_t bits = itemEndBits(p, stop);
    if (bits != 0) return p + __builtin_ctzll(bits);
  }
  return stop;
}

// Makes `item` hold the n bytes at p; at least 15 bytes can be read from p. A short item is
// copied as 15 bytes and cut to its length: a copy of fixed length, with no branch on the length,
// into the string's own storage (which holds 15 bytes without a heap block).
inline void setItem(std::string& item, const char* p, size_t n) {
  constexpr size_t kShort = 15;
  if (n <= kShort) {
    item.clear();
    item.append(p, kShort);
    item.resize(n);
  } else {
    item.assign(p, n);
  }
}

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
  int fd = openRetrying(name.c_str(), flags);
  if (fd >= 0 || errno != ENOENT) return fd;
  fd = openRetrying(name.c_str(), flags | O_CREAT | O_EXCL, kNewFileMode);
  if (fd >= 0 || errno != EEXIST) {
    created = fd >= 0;
    return fd;
  }
  // The name appeared meanwhile, or it is a symbolic link to a missing file: open it as it is.
  fd = openRetrying(name.c_str(), flags | O_CREAT, kNewFileMode);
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
  return Fault(what + " " + quoted(name) + ": it is " + kindOf(mode) + ", not a regular file");
}

// Opens `name` in `mode` as a regular file, blocking reads and writes; "O" empties it. Returns
// the descriptor. Throws Fault, `what` first.
int openRegular(Mode mode, const std::string& name, const std::string& what) {
  if (name.empty()) throw systemFault(what, name, ENOENT);

  bool created = false;
  int fd = openDescriptor(mode, name, created);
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
    int err = errno;
    ::close(fd);
    throw systemFault(what, name, err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw notRegular(what, name, st.st_mode);
  }
  int flags = ::fcntl(fd, F_GETFL);
  int err = 0;
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) err = errno;
  if (err == 0 && mode == Mode::Output && !created) {
    while (::ftruncate(fd, 0) != 0) {
      if (errno != EINTR) {
        err = errno;
        break;
      }
    }
  }
  if (err == 0 && created) err = syncFolderOf(name);
  if (err != 0) {
    ::close(fd);
    throw systemFault(what, name, err);
  }
  return fd;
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
}

bool OpenFile::lockForAppend() {
  for (;;) {
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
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
    struct stat open {};
    struct stat named {};
    if (::fstat(fd_, &open) == 0 && ::stat(name_.c_str(), &named) == 0 &&
        open.st_dev == named.st_dev && open.st_ino == named.st_ino) {
      return true;
    }
    const int fd = openRegular(Mode::Append, name_, "cannot open " + role_);
    ::close(fd_);  // and its lock with it
    fd_ = fd;
  }
}

OpenFile::~OpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

void OpenFile::writeLine(std::string_view text) {
  if (mode_ == Mode::Input) {
    throw Fault("cannot write to " + role_ + " " + quoted(name_) + ": it is open for reading");
  }
  std::string line;
  line.reserve(text.size() + 2);
  line += text;
  line += "\r\n";

  AppendLock lock;
  if (mode_ == Mode::Append && lockForAppend()) lock.fd = fd_;

  // Where this line begins: the end of the file for "A" (the size now), the offset for "O".
  off_t lineStart;
  if (mode_ == Mode::Append) {
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw systemFault("cannot write to " + role_, name_, errno);
    lineStart = st.st_size;
  } else {
    lineStart = ::lseek(fd_, 0, SEEK_CUR);
    if (lineStart < 0) throw systemFault("cannot write to " + role_, name_, errno);
  }

  const char* next = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, next, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      writeFailed(errno, lineStart);
    }
    if (n == 0) writeFailed(EIO, lineStart);
    next += n;
    left -= static_cast<size_t>(n);
  }
  while (::fdatasync(fd_) != 0) {
    if (errno != EINTR) writeFailed(errno, lineStart);
  }
}

void OpenFile::writeFailed(int err, off_t lineStart) {
  // Cut off whatever part of the line got in, so the file holds whole lines only.
  while (::ftruncate(fd_, lineStart) != 0 && errno == EINTR) {
  }
  if (mode_ == Mode::Output) ::lseek(fd_, lineStart, SEEK_SET);
  throw systemFault("cannot write to " + role_, name_, err);
}

void OpenFile::notReading() const {
  throw Fault("cannot read " + role_ + " " + quoted(name_) + ": it is open for writing");
}

std::vector<std::string> OpenFile::readItems(int count) {
  std::vector<std::string> items(count > 0 ? static_cast<size_t>(count) : 0);
  readItemsInto(items.data(), count);
  return items;
}

void OpenFile::readItemsInto(std::string* items, int count) {
  requireReading();
  // Most items lie whole in the buffer and are taken from it in one pass; an item across the
  // buffer's edge, or at the end of the file, goes through readItem.
  int i = takeWholeItems(items, count);
  while (i < count) {
    if (!readItem(items[i])) {
      throw Fault("cannot read " + role_ + " " + quoted(name_) + ": it ends after " +
                  std::to_string(i) + " of the " + std::to_string(count) + " items of a read");
    }
    ++i;
    i += takeWholeItems(items + i, count - i);
  }
}

int OpenFile::takeWholeItems(std::string* items, int count) {
  if (pos_ == end_) return 0;
  const char* const data = buffer_.data();
  const char* const stop = data + end_;
  const char* p = data + pos_;  // the start of the next item
  // Item ends are found 64 bytes at a time: `bits` marks those of the block at `base` that lie
  // at or after p.
  const char* base = p;
  uint64_t bits = itemEndBits(base, stop);
  int taken = 0;
  for (; taken < count; ++taken) {
    while (bits == 0) {
      base += kBlock;
      if (base >= stop) {
        pos_ = static_cast<size_t>(p - data);
        return taken;
      }
      bits = itemEndBits(base, stop);
    }
    const char* end = base + __builtin_ctzll(bits);
    bits &= bits - 1;
    // A LF that follows a CR of the item ends a CR LF line end: the CR is not the item's. (For an
    // empty item `before` is the end byte itself, a comma or LF; no branch on the end's kind.)
    const char before = end[-static_cast<ptrdiff_t>(end != p)];
    const bool crlf = (*end == '\n') & (before == '\r');
    setItem(items[taken], p, static_cast<size_t>(end - p) - crlf);
    p = end + 1;
  }
  pos_ = static_cast<size_t>(p - data);
  return taken;
}

bool OpenFile::atEnd() {
  requireReading();
  return !fill();
}

bool OpenFile::readItem(std::string& item) {
  item.clear();
  if (!fill()) return false;
  const long long start = base_ + static_cast<long long>(pos_);
  do {
    const char* begin = buffer_.data() + pos_;
    const char* stop = buffer_.data() + end_;
    const char* end = findItemEnd(begin, stop);
    item.append(begin, end);
    pos_ = static_cast<size_t>(end - buffer_.data());
    if (end != stop) {
      ++pos_;
      // The CR of a CR LF, which may have come from the buffer before.
      if (*end == '\n' && !item.empty() && item.back() == '\r') item.pop_back();
      if (item.size() > kMaxItemBytes) [[unlikely]] {
        itemTooLong(start);
      }
      return true;
    }
    // One byte more than the bound may be the CR of a CR LF still to come.
    if (item.size() > kMaxItemBytes + 1) [[unlikely]] {
      itemTooLong(start);
    }
  } while (fill());
  // The end of the file ends a last line without a line end.
  if (item.size() > kMaxItemBytes) [[unlikely]] {
    itemTooLong(start);
  }
  return true;
}

void OpenFile::itemTooLong(long long start) const {
  throw Fault("cannot read " + role_ + " " + quoted(name_) + ": the item that begins at byte " +
              std::to_string(start + 1) + " is longer than " + std::to_string(kMaxItemBytes) +
              " bytes, the most an item can be");
}

bool OpenFile::fill() {
  if (pos_ < end_) return true;
  if (buffer_.empty()) buffer_.resize(kBufferSize + kBlock);
  base_ += static_cast<long long>(end_);
  pos_ = end_ = 0;
  // A long read (an item of megabytes, a look-up over a big file) lets an ending signal end the
  // program within one buffer.
  endOnRecordedSignal();
  for (;;) {
    ssize_t n = ::read(fd_, buffer_.data(), kBufferSize);
    if (n > 0) {
      end_ = static_cast<size_t>(n);
      return true;
    }
    if (n == 0) return false;
    if (errno != EINTR) throw systemFault("cannot read " + role_, name_, errno);
  }
}

}  // namespace quill
