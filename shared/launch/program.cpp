// The main() body of the four programs: the real terminal, files and printer, the dialogue, and
// then the hand-over, the end, or the message for a fault.
#include "program.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "ending_signal.h"
#include "fault.h"
#include "handover.h"
#include "printer.h"
#include "tty_terminal.h"

namespace quill {

namespace {

extern "C" void ignoreSignal(int) {}

// A dead `lp` (SIGPIPE) or a file-size limit (SIGXFSZ) must not kill the program: the failing
// call returns EPIPE or EFBIG and becomes a fault. A handler, unlike SIG_IGN, is not passed on
// through exec to the programs started later.
void catchQuietSignals() {
  struct sigaction act {};
  act.sa_handler = ignoreSignal;
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &act, nullptr);
  sigaction(SIGXFSZ, &act, nullptr);
}

void report(const char* programName, const std::string& message,
            const TtyTerminal* terminal = nullptr) {
  // A terminal that takes no output would hold the message, and the program, for ever.
  if (terminal != nullptr && terminal->stuck() && isatty(STDERR_FILENO)) return;
  // stdio, not iostream: the streams' start-up costs more per exec than painting a screen.
  std::fprintf(stderr, "%s: %s\n", programName, message.c_str());
}

// Starts the program that the dialogue asked for. Returns only when it could not be started,
// with the exit status.
int handOver(const char* programName, const Next& next, TtyTerminal& terminal) {
  const bool toError = isErrorProgram(next.program);
  // The fault program may come from anywhere on PATH; the programs of the system only from the
  // folder this one was started from.
  std::string reason = "not found";
  std::string folder;
  try {
    folder = selfFolder();
  } catch (const Fault& fault) {
    reason = fault.what();
  }
  const std::optional<std::string> path = findProgram(next.program, folder, toError);
  // The ending signals stay blocked across the exec of a hand-over to a program of the system, so
  // that one arriving in between is not lost with the terminal half handed over: the next program
  // takes it at its start, once it can put the terminal back.
  const sigset_t ending = endingSignalSet();
  if (path) {
    // `error` is not ours: it gets the terminal as it was, and the signals unblocked. A program
    // of the system gets it set up, with the mark that says so.
    if (!toError) {
      sigprocmask(SIG_BLOCK, &ending, nullptr);
      leaveHandOverMark();
    }
    terminal.leave(toError ? Leave::Restore : Leave::KeepPicture);
    execProgram(*path);
    reason = reasonOf(errno);
    dropHandOverMark();
  }
  terminal.leave(Leave::Restore);
  sigprocmask(SIG_UNBLOCK, &ending, nullptr);
  std::string message = "cannot start " + next.program + ": " + reason;
  if (next.fault) message += "; the fault was: " + *next.fault;
  report(programName, message, &terminal);
  return 1;
}

}  // namespace

int runProgram(const char* programName, const Dialogue& dialogue) {
  // Of the locale only the character set matters (UTF-8 glyphs or ASCII stand-ins); the device
  // reads it from the locale's name, since loading the locale costs a dozen system calls.
  catchQuietSignals();
  // Taken before anything else, so that nothing this program starts inherits it.
  const bool handedOver = takeHandOverMark();

  std::unique_ptr<TtyTerminal> terminal;
  const sigset_t ending = endingSignalSet();
  try {
    terminal = TtyTerminal::open(handedOver);
  } catch (const std::exception& e) {
    report(programName, e.what());
    sigprocmask(SIG_UNBLOCK, &ending, nullptr);
    return 1;
  }
  // The terminal now records the ending signals; one that came during the hand-over from the
  // program before is taken now and ends this one at its first wait.
  sigprocmask(SIG_UNBLOCK, &ending, nullptr);

  LpPrinter printer;
  FileStore files(printer);
  Console console(*terminal);
  // Every way out closes the files and hands an unfinished print job to the queue first.
  auto shutDown = [&](Leave how) {
    files.closeAll();
    printer.abandon();
    terminal->leave(how);
  };

  try {
    const Next next = dialogue(console, files);
    if (next.isEnd()) {
      shutDown(Leave::Restore);
      return 0;
    }
    files.closeAll();
    printer.abandon();
    console.present();
    return handOver(programName, next, *terminal);
  } catch (const SessionEnded& e) {
    shutDown(Leave::Restore);
    // A signal only restores the terminal; a terminal that went away is worth a line.
    if (e.status() < 128) report(programName, e.what(), terminal.get());
    return e.status();
  } catch (const std::bad_alloc&) {
    // Out of memory where no trap is armed: a fault with no trap, worth its own words.
    shutDown(Leave::Restore);
    report(programName, outOfMemory().what(), terminal.get());
    return 1;
  } catch (const std::exception& e) {
    // A Fault with no trap armed, or any other failure.
    shutDown(Leave::Restore);
    report(programName, e.what(), terminal.get());
    return 1;
  }
}

}  // namespace quill
