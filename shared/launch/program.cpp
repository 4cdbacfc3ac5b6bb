// The main() body of the four programs: the real terminal, files and printer, the dialogue, and
// then the hand-over, the end, or the message for a fault.
#include "launch/program.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "base/ending_signal.h"
#include "base/fault.h"
#include "launch/handover.h"
#include "launch/process_setup.h"
#include "printer/lp_printer.h"
#include "terminal/tty_signals.h"
#include "terminal/tty_terminal.h"

namespace quill {

namespace {

void report(const char* programName, const std::string& message,
            const TtyTerminal* terminal = nullptr) {
  // A terminal that takes no output would hold the message, and the program, for ever.
  if (terminal != nullptr && terminal->stuck() && isatty(STDERR_FILENO)) return;
  // stdio, not iostream: the streams' start-up costs more per exec than painting a screen.
  std::fprintf(stderr, "%s: %s\n", programName, message.c_str());
}

}  // namespace

int handOver(const char* programName, const Next& next, TtyTerminal& terminal,
             const HandOverSeams& seams) {
  const bool toError = isErrorProgram(next.program);
  // Blocked before the search, so that no signal falls between a look at what was recorded and
  // the block; from here on one waits, pending, until it is taken below or by the next program.
  const sigset_t held = handOverSignalSet();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &held, &before);
  auto endHere = [&](int status) {
    dropHandOverMark();
    terminal.leave(Leave::Restore);
    return status;
  };
  // The fault program may come from anywhere on PATH; the programs of the system only from the
  // folder this one was started from.
  std::string reason = "not found";
  std::string folder;
  if (seams.folder) {
    folder = *seams.folder;
  } else {
    try {
      folder = selfFolder();
    } catch (const Fault& fault) {
      reason = fault.what();
    }
  }
  const std::optional<std::string> path = findProgram(next.program, folder, toError);
  if (seams.beforeExec) seams.beforeExec();
  // A signal recorded before the block, or pending since: the program ends, or stops first.
  if (const int status = terminal.takeHeldSignals(); status != 0) return endHere(status);
  if (path) {
    // `error` is not ours: it gets the terminal as it was, and the signals as they were. A
    // program of the system gets it set up, with the mark that says so.
    if (!toError) leaveHandOverMark();
    terminal.leave(toError ? Leave::Restore : Leave::KeepPicture);
    // The leave's last bytes may have waited for the terminal with the ending signals let in.
    if (const int sig = recordedEndingSignal(); sig != 0) return endHere(128 + sig);
    if (toError) sigprocmask(SIG_SETMASK, &before, nullptr);
    execProgram(*path);
    reason = reasonOf(errno);
    dropHandOverMark();
  }
  terminal.leave(Leave::Restore);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  std::string message = "cannot start " + next.program + ": " + reason;
  if (next.fault) message += "; the fault was: " + *next.fault;
  report(programName, message, &terminal);
  return 1;
}

int runProgram(const char* programName, const Dialogue& dialogue) {
  // Before anything that could wait (the terminfo read among them), so that a signal is
  // recorded and acted on at the first wait, once the terminal is set up to be put back.
  ProcessSetup setup = setUpProcess(ProcessKind::Screen);

  std::unique_ptr<TtyTerminal> terminal;
  try {
    terminal = TtyTerminal::open(setup.handedOver, std::move(setup.charset));
  } catch (const std::exception& e) {
    releaseTerminalSignals();
    report(programName, e.what());
    return 1;
  }

  LpPrinter printer;
  FileStore files;
  Console console(*terminal);
  // Every way out closes the files and hands an unfinished print job to the queue first.
  auto shutDown = [&](Leave how) {
    files.closeAll();
    printer.abandon();
    terminal->leave(how);
  };

  try {
    const Next next = dialogue(console, files, printer);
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
