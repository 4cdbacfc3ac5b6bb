// SortRuns: one unlinked file of runs, moved to $TMPDIR when the answer file's folder refuses it.
#include "core/sort_runs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/fault.h"
#include "base/open_flags.h"
#include "files/temp_file.h"
#include "files/temporaries.h"

namespace quill::cli {
namespace {

// An unlinked file in `folder`, or -1 with errno.
int unnamedFileIn(const std::string& folder) {
  int fd = -1;
  do {
    fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  // These three errors are how open says that O_TMPFILE is not supported here; after any other
  // failure a named file is not tried, and the caller gets -1 with errno set.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // A file system without O_TMPFILE: a name made and removed at once.
  std::string path = folder + "/.quill-sort-XXXXXX";
  // mkostemp writes the name it chose over the X's, so it needs a writable copy that ends in a
  // null byte.
  std::vector<char> templ(path.begin(), path.end());
  templ.push_back('\0');
  do {
    fd = ::mkostemp(templ.data(), O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) ::unlink(templ.data());
  return fd;
}

bool folderIsFull(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

}  // namespace

std::string temporaryFolder() {
  const char* dir = std::getenv("TMPDIR");
  if (dir != nullptr && dir[0] == '/') return dir;
  return "/tmp";
}

SortRuns::SortRuns(std::string answerFile) : answerFile_(std::move(answerFile)) {}

// `what` begins the message and the answer file's name ends it, so callers pass a phrase such as
// "cannot write".
void SortRuns::fail(const char* what, int error) const {
  const std::string where = inTemporaryFolder_ ? " (in " + temporaryFolder() + ")" : "";
  throw systemFault(std::string(what) + " the sort's temporary file" + where + " for", answerFile_,
                    error);
}

void SortRuns::open() {
  try {
    TempFile beside = TempFile::beside(answerFile_, kSortPurpose);
    beside.removeName();
    // The duplicate keeps the nameless file open after `beside` closes its own descriptor at the
    // end of this block.
    fd_.reset(::fcntl(beside.fd(), F_DUPFD_CLOEXEC, 0));
    if (fd_) return;
  } catch (const Fault&) {
    // A folder that cannot be written (read-only, or no room): $TMPDIR below.
  }
  inTemporaryFolder_ = true;
  fd_.reset(unnamedFileIn(temporaryFolder()));
  if (!fd_) fail("cannot make, beside it or in $TMPDIR,", errno);
}

bool SortRuns::moveToTemporaryFolder() {
  // A second full disk ends here: append gets false and reports its own write error instead of
  // trying again forever.
  if (inTemporaryFolder_) return false;
  inTemporaryFolder_ = true;
  OwnedFd moved(unnamedFileIn(temporaryFolder()));
  if (!moved) fail("cannot make", errno);
  std::vector<char> buffer(1 << 16);
  // Bytes keep their offsets, so the runs recorded so far stay valid. read still uses the old
  // file, as fd_ changes only once the copy is complete.
  for (std::int64_t at = 0; at < size_;) {
    const std::size_t n = read(buffer.data(), buffer.size(), at);
    // The file ended before size_; without this check `at` would never advance.
    if (n == 0) fail("cannot read back", EIO);
    for (std::size_t done = 0; done < n;) {
      const ssize_t w = ::write(moved.get(), buffer.data() + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) fail("cannot write", errno);
      done += static_cast<std::size_t>(w);
    }
    at += static_cast<std::int64_t>(n);
  }
  fd_ = std::move(moved);
  return true;
}

void SortRuns::append(const char* data, std::size_t size) {
  if (!fd_) open();
  while (size > 0) {
    const ssize_t w = ::pwrite(fd_.get(), data, size, size_);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      // Kept because the move makes system calls that may change errno.
      const int error = errno;
      if (folderIsFull(error) && moveToTemporaryFolder()) continue;
      fail("cannot write", error);
    }
    data += w;
    size -= static_cast<std::size_t>(w);
    // size_ grows with each partial write: if 60 of 100 bytes fit before the folder fills, the
    // move copies those 60 and the loop writes the other 40 after them.
    size_ += w;
  }
}

void SortRuns::endRun() {
  if (size_ > runBegin_) runs_.push_back({runBegin_, size_});
  runBegin_ = size_;
}

// Fewer than `size` bytes come back only at the end of the file.
std::size_t SortRuns::read(char* data, std::size_t size, std::int64_t offset) const {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd_.get(), data + done, size - done,
                              static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("cannot read", errno);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// The descriptor and the folder chosen are kept, so later runs start at offset 0 of the same file.
void SortRuns::clear() {
  runs_.clear();
  size_ = runBegin_ = 0;
  if (fd_ && ::ftruncate(fd_.get(), 0) != 0) fail("cannot empty", errno);
}

}  // namespace quill::cli
