// Output: buffered writes, and the temporary-then-rename of a regular output file.
#include "core/output.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/fault.h"
#include "base/open_flags.h"
#include "files/checked_calls.h"
#include "files/file_calls.h"
#include "files/temporaries.h"

namespace quill::cli {

Output::Output(const std::string& name) {
  if (name.empty() || name == "-") return;
  name_ = name;
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // A pipe or a device: written directly.
    device_.reset(openForWriting(name.c_str(), O_WRONLY | kOpenBaseFlags | O_NOCTTY));
    if (!device_) throw systemFault("cannot open", name, errno);
    return;
  }
  // The file the name stands for, the kernel following any link, as an open would (and as
  // fs.protected_symlinks lets it). A link that names a missing file gets that file made, the
  // same way; it goes again unless the output is put in place.
  name_ = filePathOf(name);
  if (name_ == name && ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    const OwnedFd made(openForWriting(
        name.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | kOpenBaseFlags, 0666));
    if (!made) throw systemFault("cannot open", name, errno);
    name_ = openFilePath(made.get(), name);
    made_ = name_;
  }
  // What a stopped export to this name left: no export holds it locked.
  for (const std::string& stale : staleOutputsBeside(name_)) ::unlink(stale.c_str());
  temporary_ = TempFile::beside(name_, kOutputPurpose);
  // Held while it is written, so that another export to the name leaves it alone.
  ::flock(temporary_.fd(), LOCK_EX | LOCK_NB);
  // A new file gets the mode an ordinary create gives, not the temporary's 0600; a file written
  // over keeps its own.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  mode_t mode = 0666 & ~mask;
  if (::stat(name_.c_str(), &st) == 0) mode = st.st_mode & 07777;
  if (fileCalls().changeMode(temporary_.fd(), mode) != 0 && !modesUnsupported(errno)) {
    // Where the file system keeps no modes, the output has the one it gives every file.
    throw systemFault("cannot set the mode of", name_, errno);
  }
}

void Output::flush() {
  if (name_.empty()) {
    writeToStandardOutput(buffer_);
  } else {
    writeAll(device_ ? device_.get() : temporary_.fd(), buffer_, name_);
  }
  buffer_.clear();
}

void Output::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() < kFlushAt) {
    buffer_ += bytes;
    return;
  }
  flush();
  if (name_.empty()) {
    writeToStandardOutput(bytes);
  } else {
    writeAll(device_ ? device_.get() : temporary_.fd(), bytes, name_);
  }
}

void Output::commit() {
  flush();
  if (temporary_.path().empty()) return;
  syncFile(temporary_.fd(), name_);
  temporary_.commitAs(name_);
  made_.clear();
}

Output::~Output() {
  // The file made for a link that named a missing one, still empty: the output was not put there.
  struct stat st {};
  if (!made_.empty() && ::lstat(made_.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      st.st_size == 0) {
    ::unlink(made_.c_str());
  }
}

}  // namespace quill::cli
