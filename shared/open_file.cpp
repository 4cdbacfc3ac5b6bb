// OpenFile: opening a data file safely, writing whole synced lines, and reading items through a
// fixed buffer, so memory stays bounded by the longest item.
#include "open_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fault.h"

namespace quill {
namespace {

// Every open of a data file: closed across exec, and a terminal never becomes the controlling one.
constexpr int kOpenBaseFlags = O_CLOEXEC | O_NOCTTY;
constexpr size_t kBufferSize = 64 * 1024;
constexpr mode_t kNewFileMode = 0666;  // less the umask

// The first comma, CR or LF in [p, stop), or stop. Sixteen bytes at a time where the processor
// allows it: items are short and many, and this scan is most of what reading costs.
const char* findSeparator(const char* p, const char* stop) {
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (stop - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, comma), _mm_cmpeq_epi8(bytes, cr)),
        _mm_cmpeq_epi8(bytes, lf));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  while (p != stop && *p != ',' && *p != '\n' && *p != '\r') ++p;
  return p;
}

int openRetrying(const std::string& name, int flags, mode_t perms = 0) {
  int fd;
  do {
    fd = ::open(name.c_str(), flags, perms);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Opens the descriptor for `mode`, without emptying anything. Sets `created` when this open made
// the file. Returns -1 with errno set on failure.
int openDescriptor(Mode mode, const std::string& name, bool& created) {
  created = false;
  int flags = kOpenBaseFlags | O_NONBLOCK;
  switch (mode) {
    case Mode::Input:
      return openRetrying(name, flags | O_RDONLY);
    case Mode::Output:
      flags |= O_WRONLY;
      break;
    case Mode::Append:
      flags |= O_WRONLY | O_APPEND;
      break;
  }
  int fd = openRetrying(name, flags);
  if (fd >= 0 || errno != ENOENT) return fd;
  fd = openRetrying(name, flags | O_CREAT | O_EXCL, kNewFileMode);
  if (fd >= 0 || errno != EEXIST) {
    created = fd >= 0;
    return fd;
  }
  // The name appeared meanwhile, or it is a symbolic link to a missing file: open it as it is.
  fd = openRetrying(name, flags | O_CREAT, kNewFileMode);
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

// Syncs the folder that holds `name`, so that a new entry in it survives a crash. Returns 0 or
// the errno of a failed sync. A folder that cannot be opened for reading cannot be synced and is
// left as it is.
int syncFolderOf(const std::string& name) {
  std::string::size_type slash = name.rfind('/');
  std::string folder = slash == std::string::npos ? "." : name.substr(0, slash == 0 ? 1 : slash);
  int fd = openRetrying(folder, kOpenBaseFlags | O_RDONLY | O_DIRECTORY);
  if (fd < 0) return 0;
  int err = 0;
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    if (errno != EINVAL) err = errno;  // EINVAL: this file system cannot sync a folder
    break;
  }
  ::close(fd);
  return err;
}

}  // namespace

OpenFile::OpenFile(Mode mode, const std::string& name, std::string_view role)
    : mode_(mode), name_(name), role_(role) {
  const std::string what = "cannot open " + role_;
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
  fd_ = fd;  // closed by hand on the failures below: no destructor runs for a throwing constructor

  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    int err = errno;
    ::close(fd_);
    throw systemFault(what, name, err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd_);
    throw notRegular(what, name, st.st_mode);
  }
  int flags = ::fcntl(fd_, F_GETFL);
  int err = 0;
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) err = errno;
  if (err == 0 && mode == Mode::Output && !created) {
    while (::ftruncate(fd_, 0) != 0) {
      if (errno != EINTR) {
        err = errno;
        break;
      }
    }
  }
  if (err == 0 && created) err = syncFolderOf(name);
  if (err != 0) {
    ::close(fd_);
    throw systemFault(what, name, err);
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

void OpenFile::requireReading() {
  if (mode_ != Mode::Input) {
    throw Fault("cannot read " + role_ + " " + quoted(name_) + ": it is open for writing");
  }
}

std::vector<std::string> OpenFile::readItems(int count) {
  std::vector<std::string> items(count > 0 ? static_cast<size_t>(count) : 0);
  readItemsInto(items.data(), count);
  return items;
}

void OpenFile::readItemsInto(std::string* items, int count) {
  requireReading();
  for (int i = 0; i < count; ++i) {
    // Most items lie whole in the buffer and end in a comma, LF or CR LF: take those at once.
    const char* begin = buffer_.data() + pos_;
    const char* stop = buffer_.data() + end_;
    if (begin != stop) {
      const char* p = findSeparator(begin, stop);
      if (p != stop && *p != '\r') {
        items[i].assign(begin, static_cast<size_t>(p - begin));
        pos_ += static_cast<size_t>(p - begin) + 1;
        continue;
      }
      if (p + 1 < stop && p[1] == '\n') {
        items[i].assign(begin, static_cast<size_t>(p - begin));
        pos_ += static_cast<size_t>(p - begin) + 2;
        continue;
      }
    }
    if (!readItem(items[i])) {
      throw Fault("cannot read " + role_ + " " + quoted(name_) + ": it ends after " +
                  std::to_string(i) + " of the " + std::to_string(count) + " items of a read");
    }
  }
}

bool OpenFile::atEnd() {
  requireReading();
  return !fill();
}

bool OpenFile::readItem(std::string& item) {
  item.clear();
  if (!fill()) return false;
  for (;;) {
    if (!fill()) return true;  // the end of the file ends a last line without a line end
    const char* begin = buffer_.data() + pos_;
    const char* stop = buffer_.data() + end_;
    const char* p = findSeparator(begin, stop);
    item.append(begin, p);
    pos_ = static_cast<size_t>(p - buffer_.data());
    if (p == stop) continue;
    char separator = *p;
    ++pos_;
    if (separator != '\r') return true;  // a comma or a lone LF
    // CR ends the item only as part of CR LF; a lone CR is kept as a byte of the item.
    if (fill() && buffer_[pos_] == '\n') {
      ++pos_;
      return true;
    }
    item += '\r';
  }
}

bool OpenFile::fill() {
  if (pos_ < end_) return true;
  if (buffer_.empty()) buffer_.resize(kBufferSize);
  pos_ = end_ = 0;
  for (;;) {
    ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n > 0) {
      end_ = static_cast<size_t>(n);
      return true;
    }
    if (n == 0) return false;
    if (errno != EINTR) throw systemFault("cannot read " + role_, name_, errno);
  }
}

}  // namespace quill
