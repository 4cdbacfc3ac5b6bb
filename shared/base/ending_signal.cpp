// The record of an ending signal and the waits that wake for one.
#include "base/ending_signal.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "base/session_ended.h"

namespace quill {
namespace {

// The last ending signal's number, 0 for none; a later signal overwrites an earlier one. The
// handler may write it while ordinary code reads it, hence volatile sig_atomic_t.
volatile std::sig_atomic_t gEndingSignal = 0;

bool endingSignalRecorded() { return gEndingSignal != 0; }

}  // namespace

extern "C" void recordEndingSignal(int sig) { gEndingSignal = sig; }

int recordedEndingSignal() noexcept { return gEndingSignal; }

void clearEndingSignal() noexcept { gEndingSignal = 0; }

void endOnRecordedSignal() {
  // Read once, so the status and the text name the same signal: SIGINT (2) gives 130. The record
  // stays set, so a later call throws again.
  if (const int sig = gEndingSignal; sig != 0) {
    throw SessionEnded(128 + sig, std::string("ended by ") + strsignal(sig));
  }
}

sigset_t endingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEndingSignals) sigaddset(&set, sig);
  return set;
}

int pollWakingOn(pollfd* fds, nfds_t count, std::chrono::nanoseconds timeout, const sigset_t& wake,
                 bool (*recorded)()) {
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &wake, &old);
  if (recorded()) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = EINTR;
    return -1;
  }
  // The caller's mask less the wake signals: one that came after the check above is still pending
  // and interrupts ppoll at once.
  sigset_t during = old;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&wake, sig) == 1) sigdelset(&during, sig);
  }
  timespec limit{};
  timespec* limitp = nullptr;
  // A null limit waits without end; 1.5 s splits into 1 and 500,000,000.
  if (timeout.count() >= 0) {
    limit.tv_sec = static_cast<time_t>(timeout.count() / 1'000'000'000);
    limit.tv_nsec = static_cast<long>(timeout.count() % 1'000'000'000);
    limitp = &limit;
  }
  const int n = ppoll(fds, count, limitp, &during);
  // Restoring the mask may run a handler, so ppoll's errno is kept across it.
  const int err = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = err;
  return n;
}

int pollWakingOnEndingSignals(pollfd* fds, nfds_t count, std::chrono::nanoseconds timeout) {
  static const sigset_t ending = endingSignalSet();
  return pollWakingOn(fds, count, timeout, ending, endingSignalRecorded);
}

}  // namespace quill
