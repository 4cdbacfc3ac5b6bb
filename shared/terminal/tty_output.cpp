// TtyOutput: bounded, signal-aware writes to the terminal, non-blocking for their length.
#include "tty_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "ending_signal.h"

namespace quill {
namespace {

using Clock = std::chrono::steady_clock;

// Makes `fd` non-blocking for its life and puts its flags back after: the description is the
// shell's too, and is never left non-blocking.
class NonBlockingFor {
 public:
  explicit NonBlockingFor(int fd) : fd_(fd) {
    if (fd_ < 0) return;
    flags_ = ::fcntl(fd_, F_GETFL);
    if (flags_ < 0 || (flags_ & O_NONBLOCK) || ::fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK) != 0) {
      fd_ = -1;
    }
  }
  ~NonBlockingFor() {
    if (fd_ >= 0) ::fcntl(fd_, F_SETFL, flags_);
  }
  NonBlockingFor(const NonBlockingFor&) = delete;
  NonBlockingFor& operator=(const NonBlockingFor&) = delete;

 private:
  int fd_;
  int flags_ = 0;
};

bool noSignalRecorded() { return false; }

}  // namespace

TtyOutput::Result TtyOutput::write(std::string_view bytes, std::chrono::nanoseconds stall,
                                   bool wakeOnSignals) {
  NonBlockingFor nonBlocking(fd_);
  auto lastTaken = Clock::now();
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      lastTaken = Clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) {
      if (wakeOnSignals && recordedEndingSignal() != 0) return Result::Signalled;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto left = stall - (Clock::now() - lastTaken);
      if (left <= Clock::duration::zero()) return Result::Stalled;
      pollfd pfd{fd_, POLLOUT, 0};
      static const sigset_t none = [] {
        sigset_t set;
        sigemptyset(&set);
        return set;
      }();
      const int rc = wakeOnSignals ? pollWakingOnEndingSignals(&pfd, 1, left)
                                   : pollWakingOn(&pfd, 1, left, none, noSignalRecorded);
      if (rc < 0 && errno == EINTR) {
        if (wakeOnSignals && recordedEndingSignal() != 0) return Result::Signalled;
        continue;
      }
      if (rc < 0) {
        error_ = errno;
        return Result::Failed;
      }
      // POLLHUP or POLLERR: the next write says what went wrong.
      continue;
    }
    error_ = n < 0 ? errno : EIO;
    return Result::Failed;
  }
  return Result::Written;
}

}  // namespace quill
