// Looped system calls for the all-or-nothing writes.
#include "safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "fault.h"
#include "folders.h"
#include "open_flags.h"

namespace quill::cli {

std::string resolvedPath(const std::string& name) {
  struct stat st {};
  // A missing file or one that is not a link keeps its name as given, and so does a link that
  // realpath() cannot resolve.
  if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
  char resolved[PATH_MAX];
  if (::realpath(name.c_str(), resolved) == nullptr) return name;
  return resolved;
}

TempFile createTempBeside(const std::string& name, std::string_view purpose) {
  const auto slash = name.rfind('/');
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  // The same folder means the same file system, which rename() needs. For a file A.ANS and purpose
  // "new" the last part is .A.ANS.quill-new-XXXXXX.
  std::string path = folderOf(name) + "/." + base + ".quill-" + std::string(purpose) + "-XXXXXX";
  // mkostemp() writes the chosen letters over the X's, so it needs a writable, null-terminated
  // array; the path returned is read back from it. The caller must close the descriptor and remove
  // or rename the file.
  std::vector<char> templ(path.begin(), path.end());
  templ.push_back('\0');
  const int fd = ::mkostemp(templ.data(), kOpenBaseFlags);
  if (fd < 0) throw systemFault("cannot create a temporary file beside", name, errno);
  return TempFile{templ.data(), fd};
}

void writeAll(int fd, std::string_view data, const std::string& name) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw systemFault("cannot write", name, errno);
    }
    // No progress and no errno: without this the loop could spin for ever.
    if (n == 0) throw systemFault("cannot write", name, EIO);
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

void syncFile(int fd, const std::string& name) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) throw systemFault("cannot sync", name, errno);
  }
}

void renameInto(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    throw systemFault("cannot rename a temporary file to", to, errno);
  }
  // The folder's sync makes the new name itself last through a crash. A Fault from here comes
  // after the rename, so `to` already names the new file.
  if (const int err = syncFolderOf(to)) throw systemFault("cannot sync the folder of", to, err);
}

void copyRange(int in, long long from, long long length, int out, const std::string& inName,
               const std::string& outName) {
  // The kernel copies without a trip through this process where it can.
  loff_t offset = from;
  // The kernel moves offset on by what it copied and leaves the position of `in` alone; `out` is
  // written at its own position.
  while (length > 0) {
    const ssize_t n =
        ::copy_file_range(in, &offset, out, nullptr, static_cast<std::size_t>(length), 0);
    if (n > 0) {
      length -= n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) throw Fault("cannot read " + quoted(inName) + ": it ended early");
    // These errors mean the kernel cannot copy between these two files, so the loop below takes
    // over from offset with the length still left.
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
      throw systemFault("cannot copy into", outName, errno);
    }
    break;
  }
  if (length == 0) return;
  std::vector<char> buffer(1 << 20);
  while (length > 0) {
    // A copy of 2.5 MiB asks for 1 MiB, 1 MiB and then the last half.
    const auto want = static_cast<std::size_t>(std::min<long long>(length, 1 << 20));
    const ssize_t n = ::pread(in, buffer.data(), want, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw systemFault("cannot read", inName, errno);
    }
    if (n == 0) throw Fault("cannot read " + quoted(inName) + ": it ended early");
    writeAll(out, std::string_view(buffer.data(), static_cast<std::size_t>(n)), outName);
    offset += n;
    length -= n;
  }
}

}  // namespace quill::cli
