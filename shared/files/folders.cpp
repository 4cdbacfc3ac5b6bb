// Folders of names, and their sync.
#include "files/folders.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/open_flags.h"
#include "base/owned_fd.h"
#include "files/file_calls.h"

namespace quill {

// Splits a path at its last slash, as text alone, and syncs the folder found that way. "a/b" gives
// "a" and "b", while "a/" gives "a" and an empty last part.
std::string folderOf(const std::string& name) {
  const auto slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/b" the slash is at 0, and substr(0, 0) would give an empty name.
  return slash == 0 ? "/" : name.substr(0, slash);
}

std::string baseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int syncFolderOf(const std::string& name) {
  const std::string folder = folderOf(name);
  const OwnedFd fd(openRetrying(folder.c_str(), kOpenBaseFlags | O_RDONLY | O_DIRECTORY));
  if (!fd) return 0;
  int err = 0;
  while (fileCalls().syncFolder(fd.get()) != 0) {
    if (errno == EINTR) continue;
    if (errno != EINVAL) err = errno;
    break;
  }
  return err;
}

}  // namespace quill
