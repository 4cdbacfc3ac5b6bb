// TempFile: a new file made beside the one it will replace, removed again unless it is committed
// (renamed over its target), so that no early return or exception leaves it behind.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/owned_fd.h"

namespace quill {

class TempFile {
 public:
  // Creates ".BASE.quill-PURPOSE-XXXXXX" (mode 0600, open for reading and writing) in the
  // folder of `name`, whose last part is BASE. Throws Fault naming `name`.
  static TempFile beside(const std::string& name, std::string_view purpose);
  // The pattern of those names for `name` and `purpose`, up to the six characters that vary:
  // ".BASE.quill-PURPOSE-".
  static std::string prefixFor(const std::string& name, std::string_view purpose);

  TempFile() = default;
  TempFile(TempFile&& other) noexcept
      : path_(std::exchange(other.path_, {})), fd_(std::move(other.fd_)) {}
  TempFile& operator=(TempFile&& other) noexcept;
  // Removes the file unless it was committed or forgotten, and closes it.
  ~TempFile();

  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }
  // Renames the file over `target` and syncs the folder; from the rename on it is the target
  // and is not removed. Throws Fault naming `target` (after the rename: only for the sync).
  void commitAs(const std::string& target);
  // Removes the name now; the open file stays, and nothing of it can be left behind.
  void removeName();
  // Forgets the name, which the caller has renamed to a file of its own.
  void forget() { path_.clear(); }

 private:
  TempFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;  // empty once committed or removed
  OwnedFd fd_;
};

}  // namespace quill
