// TtyOutput: bounded, signal-aware writes to the terminal, non-blocking for their length.
#include "terminal/tty_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/ending_signal.h"
#include "base/open_flags.h"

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

// The terminal on `fd` opened again for writing, or none. Its name from /proc, else the
// controlling terminal, each taken only when it is the same device.
OwnedFd openAgain(int fd) {
  struct stat terminal {};
  if (::fstat(fd, &terminal) != 0 || !S_ISCHR(terminal.st_mode)) return OwnedFd();
  char name[256];
  const bool named = ::ttyname_r(fd, name, sizeof name) == 0;
  const char* const paths[] = {named ? name : nullptr, "/dev/tty"};
  for (const char* path : paths) {
    if (path == nullptr) continue;
    OwnedFd again(openRetrying(path, kOpenBaseFlags | O_WRONLY | O_NOCTTY | O_NONBLOCK));
    if (!again) continue;
    struct stat opened {};
    if (::fstat(again.get(), &opened) == 0 && S_ISCHR(opened.st_mode) &&
        opened.st_rdev == terminal.st_rdev) {
      return again;
    }
  }
  return OwnedFd();
}

}  // namespace

TtyOutput::TtyOutput(int fd) : shared_(fd), own_(openAgain(fd)) {}

TtyOutput::Result TtyOutput::write(std::string_view bytes, std::chrono::nanoseconds stall,
                                   bool wakeOnSignals) {
  const int fd = own_ ? own_.get() : shared_;
  NonBlockingFor nonBlocking(own_ ? -1 : shared_);
  auto lastTaken = Clock::now();
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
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
      pollfd pfd{fd, POLLOUT, 0};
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
