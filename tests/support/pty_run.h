// PtyRun: the real device run in a child process on a fresh pseudo-terminal, its other end driven
// by the test, for the device tests.
#pragma once

#include <sys/ioctl.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

#include "terminal/tty_terminal.h"

namespace quill::test {

struct PtyRun {
  std::string result;  // what the child reported
  std::string shown;   // what the child wrote to the terminal
};

// Runs `body` in a child whose standard input and output are a fresh pseudo-terminal of the
// given size and whose TERM is `term`. The child opens the TtyTerminal, tells the parent, then
// runs `body` and reports its text (or "ended N" / "fault MESSAGE"); `drive` meanwhile works the
// terminal's other end. A null `term` leaves TERM unset. `typedAhead` waits in the tty before
// the child starts.
PtyRun runOnPty(const char* term, winsize size,
                const std::function<std::string(TtyTerminal&)>& body,
                const std::function<void(int& master, pid_t child)>& drive,
                bool ignoreHangUpSignal = false, const std::string& typedAhead = "");

// Whether the process sleeps in ppoll, the device's one wait; false once it has ended.
bool sleepsInPpoll(pid_t pid);

// What has come out of a pty's master so far, without waiting.
std::string drainNow(int master);

// Reads `fd` to its end.
std::string readAll(int fd);
// Writes all of `text` to `fd`, failing the test otherwise.
void writeText(int fd, const std::string& text);
// In a child: writes `size` bytes to the parent through `fd`, or ends the child at once, so that
// the parent reads a short report and the test fails on it.
void tellParent(int fd, const void* data, std::size_t size);
void tellParent(int fd, const std::string& text);

}  // namespace quill::test
