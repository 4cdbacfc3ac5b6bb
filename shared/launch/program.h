// The main() body that the four programs share: real services, run the dialogue, then hand over,
// end, or report a fault.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "console.h"
#include "filestore.h"
#include "next.h"
#include "printer.h"

namespace quill {

// A dialogue over the three services: the console, the data files and the printer.
using Dialogue = std::function<Next(Console&, FileStore&, Printer&)>;

class TtyTerminal;

// Where a hand-over looks, and what runs inside it: both only for tests.
struct HandOverSeams {
  std::optional<std::string> folder;  // the system's programs; the running program's folder
  std::function<void()> beforeExec;   // runs between the program search and the exec
};

// Starts the program that `next` names in place of this one: a program of the system from the
// folder, `error` from there or from PATH. The ending signals and SIGTSTP are held back from
// before the search to the exec: one that came meanwhile ends this program (128 + the signal)
// instead, or stops it as at a key wait, and one that comes after the last look waits, pending,
// for the program started, which lets it in once its handlers are there. Returns only when no
// program was started, with the exit status.
int handOver(const char* programName, const Next& next, TtyTerminal& terminal,
             const HandOverSeams& seams = {});

// Runs `dialogue` on the real terminal as the program `programName` ("QX2") and acts on what it
// returns. Returns the exit status when the program ends instead of handing over: 0 for the end,
// 1 for a fault, a missing terminal or a hand-over that could not start its program, 128 + signal
// for a signal.
int runProgram(const char* programName, const Dialogue& dialogue);
// The same for a dialogue that never prints.
inline int runProgram(const char* programName, Next (*dialogue)(Console&, FileStore&)) {
  return runProgram(programName, [dialogue](Console& console, FileStore& files, Printer&) {
    return dialogue(console, files);
  });
}

}  // namespace quill
