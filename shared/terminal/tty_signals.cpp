// The terminal's signal handlers and their records.
#include "terminal/tty_signals.h"

#include <array>
#include <csignal>
#include <iterator>

#include "base/ending_signal.h"

namespace quill {
namespace {

// Position in this list is the index into gSavedActions and gInstalled, so all three stay in step.
constexpr int kWatchedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};

volatile std::sig_atomic_t gResized = 0;
volatile std::sig_atomic_t gStopAsked = 0;
volatile std::sig_atomic_t gContinued = 0;

// What the handlers replaced, put back when the terminal is left.
std::array<struct sigaction, std::size(kWatchedSignals)> gSavedActions{};
std::array<bool, std::size(kWatchedSignals)> gInstalled{};

extern "C" void recordResize(int) { gResized = 1; }
extern "C" void recordStop(int) { gStopAsked = 1; }
extern "C" void recordContinue(int) { gContinued = 1; }

// A flag, not a count: three resizes before a take are reported once. The flag is cleared before
// the caller acts, so a signal arriving during that work is kept for the next take.
bool take(volatile std::sig_atomic_t& flag) {
  if (flag == 0) return false;
  flag = 0;
  return true;
}

}  // namespace

void catchTerminalSignals() {
  for (std::size_t i = 0; i < std::size(kWatchedSignals); ++i) {
    // Installing twice would save our own handler as the old action, and the release would then
    // put that back.
    if (gInstalled[i]) continue;
    const int sig = kWatchedSignals[i];
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (sig != SIGWINCH && sig != SIGCONT && old.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = sig == SIGWINCH  ? recordResize
                     : sig == SIGTSTP ? recordStop
                     : sig == SIGCONT ? recordContinue
                                      : recordEndingSignal;
    sigemptyset(&act.sa_mask);
    // Restarting keeps file reads and writes elsewhere whole; ppoll is never restarted, so the
    // waits still wake.
    act.sa_flags = SA_RESTART;
    // A signal skipped above or refused here keeps gInstalled false, so the release leaves its
    // action alone.
    if (sigaction(sig, &act, &gSavedActions[i]) == 0) gInstalled[i] = true;
  }
}

void releaseTerminalSignals() noexcept {
  for (std::size_t i = 0; i < std::size(kWatchedSignals); ++i) {
    if (gInstalled[i]) sigaction(kWatchedSignals[i], &gSavedActions[i], nullptr);
    gInstalled[i] = false;
  }
}

bool takeStopRequest() noexcept { return take(gStopAsked); }
bool takeContinued() noexcept { return take(gContinued); }
bool takeResize() noexcept { return take(gResized); }
// stopForJobControl calls comeBack itself; without this, the SIGCONT that resumed it would make
// checkSignals repaint a second time.
void forgetContinued() noexcept { gContinued = 0; }
// takeHeldSignals gets SIGTSTP from sigtimedwait, which runs no handler.
void recordStopRequest() noexcept { gStopAsked = 1; }

// Clears nothing, so after the wait checkSignals still finds what ended it.
bool anyTerminalSignalRecorded() noexcept {
  return recordedEndingSignal() != 0 || gResized != 0 || gStopAsked != 0 || gContinued != 0;
}

sigset_t terminalSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kWatchedSignals) sigaddset(&set, sig);
  return set;
}

// takeHeldSignals records every member but SIGTSTP as an ending signal: SIGWINCH added here would
// end the program on a resize.
sigset_t handOverSignalSet() {
  sigset_t set = endingSignalSet();
  sigaddset(&set, SIGTSTP);
  return set;
}

}  // namespace quill
