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
  name_ = resolvedPath(name);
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

void Output::commit() {
  flush();
  if (temporary_.path().empty()) return;
  syncFile(temporary_.fd(), name_);
  temporary_.commitAs(name_);
}

}  // namespace quill::cli
