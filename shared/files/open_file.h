// OpenFile: one open data file of the FileStore, a regular file read item by item (through the
// item stream, item_stream.h) or written line by line. The FileStore holds one per open number.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/owned_fd.h"
#include "files/file_mode.h"
#include "files/item_stream.h"

namespace quill {

class OpenFile {
 public:
  // Opens `name` in `mode`; only a regular file opens, and a FIFO never blocks the open. "O"
  // empties an existing file only once it is known to be a regular file. A file that the open
  // creates is made durable by a sync of its folder. `role` names the file in faults.
  // Throws Fault.
  OpenFile(Mode mode, const std::string& name, std::string_view role);
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  // Writes text then CR LF with one write and syncs the data to the disk. On any failure the
  // file is cut back to its size before this line and a Fault is thrown. In "A" the line goes in
  // under an exclusive flock, waited for as long as it takes (through `lockWait`), into the
  // file that has the name then: one that a rewrite renamed over the open one is opened first.
  void writeLine(std::string_view text);
  // Sets what the wait for the append lock does between its tries (by default it sleeps).
  void setLockWait(LockWait wait) { lockWait_ = std::move(wait); }
  // Reads `count` items (see FileStore::readItems). Throws Fault when the file ends first.
  std::vector<std::string> readItems(int count);
  // Reads `count` items into items[0] to items[count - 1], reusing their storage. Throws Fault
  // when the file ends first; the items read before stay filled.
  void readItemsInto(std::string* items, int count);
  // True when no byte is left to read.
  bool atEnd() {
    requireReading();
    return items_->atEnd();
  }
  // The open descriptor, for questions about the file itself (fstat).
  int descriptor() const { return fd_.get(); }

 private:
  // Throws Fault unless the file is open for reading.
  void requireReading() {
    if (mode_ != Mode::Input) [[unlikely]] {
      notReading();
    }
  }
  [[noreturn]] void notReading() const;
  // Takes the append lock on the file that has the name now, reopening it by name when a
  // rewrite replaced the open one. False when the file system has no locks (then none is held).
  bool lockForAppend();
  [[noreturn]] void writeFailed(int err, off_t lineStart);

  Mode mode_;
  std::string name_;
  std::string role_;
  OwnedFd fd_;
  std::unique_ptr<ItemStream> items_;  // in "I"
  LockWait lockWait_;
};

}  // namespace quill
