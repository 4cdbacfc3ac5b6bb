// The signals' actions, the hand-over's mark and the locale at a program's start.
#include "launch/process_setup.h"

#include <signal.h>

#include "launch/handover.h"
#include "terminal/tty_signals.h"

namespace quill {
namespace {

extern "C" void doNothing(int) {}

void catchQuietly(int sig) {
  struct sigaction act {};
  act.sa_handler = doNothing;
  sigemptyset(&act.sa_mask);
  // With SA_RESTART, a slow call that the signal interrupts is resumed where the system allows it,
  // rather than failing with EINTR.
  act.sa_flags = SA_RESTART;
  sigaction(sig, &act, nullptr);
}

}  // namespace

ProcessSetup setUpProcess(ProcessKind kind) {
  ProcessSetup setup;
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  sigaction(SIGCHLD, &defaults, nullptr);
  catchQuietly(SIGXFSZ);
  if (kind == ProcessKind::Command) return setup;
  catchQuietly(SIGPIPE);
  setup.handedOver = takeHandOverMark();
  catchTerminalSignals();
  // The signal mask survives an exec, so a signal blocked by the program before may be pending
  // here. Unblocking can deliver it at once, so the handlers must already be in place; otherwise
  // its default action would run.
  const sigset_t held = handOverSignalSet();
  sigprocmask(SIG_UNBLOCK, &held, nullptr);
  setup.charset = localeCharset();
  return setup;
}

}  // namespace quill
