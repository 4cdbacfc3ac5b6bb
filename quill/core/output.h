// Output: where a command writes its rows. Standard output, "-", a pipe or a device are written
// directly; a regular file is written all or nothing (a temporary beside it, synced, renamed).
#pragma once

#include <string>
#include <string_view>

#include "base/owned_fd.h"
#include "files/temp_file.h"

namespace quill::cli {

class Output {
 public:
  // `name` empty or "-" is standard output. Throws Fault when the file cannot be made.
  explicit Output(const std::string& name);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  // Without commit, a temporary is removed and the file of that name stays as it was.

  // Text to write; written out as the buffer fills. Throws Fault on a failed write.
  std::string& buffer() { return buffer_; }
  void flushIfFull() {
    if (buffer_.size() >= kFlushAt) flush();
  }
  void flush();
  // Writes what is buffered, then `bytes` straight out (not copied into the buffer).
  void write(std::string_view bytes);
  // Writes what is left and, for a regular file, puts it in place.
  void commit();

 private:
  static constexpr std::size_t kFlushAt = 1 << 20;

  std::string name_;    // empty for standard output
  TempFile temporary_;  // the file written, for a regular file
  OwnedFd device_;      // a pipe or a device named
  std::string made_;    // the file made where a link named a missing one, until the commit
  std::string buffer_;
};

}  // namespace quill::cli
