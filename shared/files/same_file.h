// Whether two names or descriptors stand for one file: the same device and inode.
#pragma once

#include <sys/stat.h>

#include <string>

namespace quill {

inline bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the open descriptor `fd` is the file that `name` names now (a symbolic link
// followed); false when either cannot be asked.
inline bool sameFile(int fd, const std::string& name) {
  struct stat open {};
  struct stat named {};
  return ::fstat(fd, &open) == 0 && ::stat(name.c_str(), &named) == 0 && sameFile(open, named);
}

}  // namespace quill
