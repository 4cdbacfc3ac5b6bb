// Looped system calls for the all-or-nothing writes, through the file calls a test can fail.
#include "files/checked_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "base/fault.h"
#include "base/owned_fd.h"
#include "files/file_calls.h"
#include "files/folders.h"
#include "files/same_file.h"

namespace quill {

Fault endedEarly(const std::string& name) {
  return Fault("cannot read " + quotedName(name) + ": it ended early");
}

std::string openFilePath(int fd, const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && sameFile(fd, name)) return name;
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::vector<char> target(PATH_MAX + 1);
  const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
    throw systemFault("cannot find the folder of", name, n < 0 ? errno : ENAMETOOLONG);
  }
  std::string path(target.data(), static_cast<std::size_t>(n));
  // Moved or removed since it was opened (the kernel then adds " (deleted)").
  if (!sameFile(fd, path)) throw Fault(quotedName(name) + " was moved or removed meanwhile");
  return path;
}

std::string filePathOf(const std::string& name) {
  const OwnedFd fd(::open(name.c_str(), O_PATH | O_CLOEXEC));
  if (!fd) return name;
  try {
    return openFilePath(fd.get(), name);
  } catch (const Fault&) {
    return name;
  }
}

void writeAll(int fd, std::string_view data, const std::string& name) {
  if (const int err = writeWhole(fd, data)) throw systemFault("cannot write", name, err);
}

void writeToStandardOutput(std::string_view data) {
  if (const int err = writeWhole(STDOUT_FILENO, data)) {
    throw systemFault("cannot write to standard output", err);
  }
}

void syncFile(int fd, const std::string& name) {
  while (fileCalls().sync(fd) != 0) {
    if (errno != EINTR) throw systemFault("cannot sync", name, errno);
  }
}

bool modesUnsupported(int err) { return err == ENOSYS || err == EOPNOTSUPP; }

void takeModeAndOwner(int fd, const struct stat& old, const std::string& what,
                      const std::string& name) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) throw systemFault(what, name, errno);
  // The owner first: a change of owner clears the set-user and set-group bits of the mode.
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      fileCalls().changeOwner(fd, old.st_uid, old.st_gid) != 0) {
    throw systemFault(what + " the owner and group of", name, errno);
  }
  if (fileCalls().changeMode(fd, old.st_mode & 07777) != 0) {
    const int err = errno;
    // A file system without modes (exFAT, some FUSE) gives every file one mode; where the new
    // file already has the old one's, there is nothing to give.
    if (!modesUnsupported(err) || ::fstat(fd, &now) != 0 ||
        (now.st_mode & 07777) != (old.st_mode & 07777)) {
      throw systemFault(what + " the mode of", name, err);
    }
  }
}

std::size_t readAt(int fd, char* data, std::size_t size, long long offset,
                   const std::string& failure, const std::string& name) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, data + done, size - done,
                              static_cast<off_t>(offset + static_cast<long long>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw systemFault(failure, name, errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void copyRange(int in, long long from, long long length, int out, const std::string& inName,
               const std::string& outName) {
  // The kernel copies without a trip through this process where it can.
  loff_t offset = from;
  while (length > 0) {
    const ssize_t n = fileCalls().copyFileRange(in, &offset, out, static_cast<std::size_t>(length));
    if (n > 0) {
      length -= n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) throw endedEarly(inName);
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
      throw systemFault("cannot copy into", outName, errno);
    }
    break;
  }
  if (length == 0) return;
  std::vector<char> buffer(1 << 20);
  while (length > 0) {
    const auto want = static_cast<std::size_t>(std::min<long long>(length, 1 << 20));
    const std::size_t n = readAt(in, buffer.data(), want, offset, "cannot read", inName);
    if (n == 0) throw endedEarly(inName);
    writeAll(out, std::string_view(buffer.data(), n), outName);
    offset += static_cast<loff_t>(n);
    length -= static_cast<long long>(n);
  }
}

}  // namespace quill
