// The signals the terminal acts on: the ending ones (recorded with the program's other waits),
// SIGTSTP and SIGCONT for job control, SIGWINCH for resizes. Their handlers only record them; the
// device's waits act on what was recorded.
#pragma once

#include <signal.h>

namespace quill {

// Installs the recording handlers. A signal whose action was SIG_IGN when the program started
// (nohup, a shell without job control) stays ignored, SIGWINCH and SIGCONT excepted. Idempotent;
// what was recorded before stays recorded, so a program may install them before anything that
// could wait, and let in then what the program before it held back across the exec.
void catchTerminalSignals();
// Puts back the actions the handlers replaced.
void releaseTerminalSignals() noexcept;

// Whether the signal was recorded since it was last taken; taking it clears the record.
bool takeStopRequest() noexcept;  // SIGTSTP
bool takeContinued() noexcept;    // SIGCONT
bool takeResize() noexcept;       // SIGWINCH
void forgetContinued() noexcept;
// True when any of them, or an ending signal, is recorded.
bool anyTerminalSignalRecorded() noexcept;
// Records SIGTSTP as its handler does.
void recordStopRequest() noexcept;

// Every signal above, as a set: the waits let them in.
sigset_t terminalSignalSet();
// The ending signals and SIGTSTP: a hand-over holds them back from before its program search to
// the exec, and the program it starts lets them in once its handlers are there.
sigset_t handOverSignalSet();

}  // namespace quill
