// TtyOutput: the terminal's output, written without blocking, so that no write ever holds the
// program: a terminal that takes no output (stopped, or a frozen link) is waited for with a
// bound, and an ending signal ends the wait.
#pragma once

#include <chrono>
#include <string_view>

#include "base/owned_fd.h"

namespace quill {

class TtyOutput {
 public:
  // Writes go to the terminal open on `fd`, through a descriptor of its own: its device opened
  // again, non-blocking and closed across exec. The open file description behind `fd` is the
  // shell's too, and nothing set on it would be put back if the program were killed in a write.
  // Where the device cannot be opened again, writes go through `fd`, made non-blocking for each
  // write and put back after.
  explicit TtyOutput(int fd);
  TtyOutput(const TtyOutput&) = delete;
  TtyOutput& operator=(const TtyOutput&) = delete;

  enum class Result {
    Written,    // every byte went out
    Signalled,  // an ending signal came while the terminal took nothing
    Stalled,    // the terminal took nothing for the whole `stall`
    Failed,     // the write failed; error() says why (EIO: the terminal hung up)
  };
  // Writes all of `bytes`. While the terminal takes none it waits, for at most `stall` since it
  // last took any; with `wakeOnSignals`, an ending signal ends the wait at once.
  Result write(std::string_view bytes, std::chrono::nanoseconds stall, bool wakeOnSignals);
  // The errno of the last Failed write.
  int error() const { return error_; }

 private:
  int shared_;
  OwnedFd own_;
  int error_ = 0;
};

}  // namespace quill
