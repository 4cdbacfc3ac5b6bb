// The ending signals (SIGINT, SIGTERM, SIGHUP): the handler that records one, the check that ends
// the session on it, and the wait that wakes for it. Every wait of the program on another process,
// on the terminal or on a long read goes through these, so a signal ends the program from any of
// them.
#pragma once

#include <poll.h>
#include <signal.h>

#include <chrono>

namespace quill {

// The signals that end the program with status 128 + their number.
inline constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The handler for the ending signals: it only records the signal.
extern "C" void recordEndingSignal(int sig);
// The ending signal recorded since the last clear, or 0.
int recordedEndingSignal() noexcept;
void clearEndingSignal() noexcept;
// Throws SessionEnded with 128 + the signal when an ending signal has been recorded.
void endOnRecordedSignal();
// The ending signals as a set.
sigset_t endingSignalSet();

// ppoll over `fds` for at most `timeout` (negative: no limit) that also wakes for the signals of
// `wake`. They are blocked from before `recorded()` is asked until ppoll lets them in, so a signal
// that comes just before the wait is not slept through. Returns ppoll's count: 0 when the time ran
// out, -1 with errno EINTR when a signal came or `recorded()` was already true.
int pollWakingOn(pollfd* fds, nfds_t count, std::chrono::nanoseconds timeout, const sigset_t& wake,
                 bool (*recorded)());

// pollWakingOn for the ending signals alone.
int pollWakingOnEndingSignals(pollfd* fds, nfds_t count, std::chrono::nanoseconds timeout);

}  // namespace quill
