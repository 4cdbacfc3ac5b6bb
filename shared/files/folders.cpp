// Folders of names, and their sync.
#include "folders.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "open_flags.h"

namespace quill {

std::string folderOf(const std::string& name) {
  const auto slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

int syncFolderOf(const std::string& name) {
  const std::string folder = folderOf(name);
  const int fd = openRetrying(folder.c_str(), kOpenBaseFlags | O_RDONLY | O_DIRECTORY);
  if (fd < 0) return 0;
  int err = 0;
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    if (errno != EINVAL) err = errno;
    break;
  }
  ::close(fd);
  return err;
}

}  // namespace quill
