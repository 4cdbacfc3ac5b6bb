// Output: buffered writes, and the temporary-then-rename of a regular output file.
#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fault.h"
#include "open_flags.h"
#include "safe_write.h"

namespace quill::cli {

Output::Output(const std::string& name) : name_(name) {
  if (name.empty() || name == "-") return;
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // A pipe or a device: written directly.
    fd_ = ::open(name.c_str(), O_WRONLY | kOpenBaseFlags | O_NOCTTY);
    if (fd_ < 0) throw systemFault("cannot open", name, errno);
    ownFd_ = true;
    return;
  }
  name_ = resolvedPath(name);
  TempFile temp = createTempBeside(name_, "output");
  temporary_ = temp.path;
  fd_ = temp.fd;
  ownFd_ = true;
  // A new file gets the mode an ordinary create gives, not the temporary's 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  mode_t mode = 0666 & ~mask;
  if (::stat(name_.c_str(), &st) == 0) mode = st.st_mode & 07777;
  ::fchmod(fd_, mode);
}

Output::~Output() {
  if (ownFd_) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void Output::flush() {
  writeAll(fd_, buffer_, name_.empty() ? "standard output" : name_);
  buffer_.clear();
}

void Output::commit() {
  flush();
  if (temporary_.empty()) return;
  syncFile(fd_, name_);
  renameInto(temporary_, name_);
  temporary_.clear();
}

}  // namespace quill::cli
