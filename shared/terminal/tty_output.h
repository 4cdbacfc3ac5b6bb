// TtyOutput: the terminal's output, written without blocking, so that no write ever holds the
// program: a terminal that takes no output (stopped, or a frozen link) is waited for with a
// bound, and an ending signal ends the wait.
#pragma once

#include <chrono>
#include <string_view>

namespace quill {

class TtyOutput {
 public:
  // Writes go to the terminal open on `fd`, made non-blocking for each write and put back after.
  explicit TtyOutput(int fd) : fd_(fd) {}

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
  int fd_;
  int error_ = 0;
};

}  // namespace quill
