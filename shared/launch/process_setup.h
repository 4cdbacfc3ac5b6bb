// The set-up of a process of the system, in one place for the four screens and quill: what each
// signal does, the hand-over's mark and the locale.
#pragma once

#include "terminal/locale_charset.h"

namespace quill {

// What a program does with the terminal: a screen (QX2, QXCON, QXSTART, QXFIND and quill view)
// owns it; a command (quill's others) writes lines to its output.
enum class ProcessKind { Screen, Command };

// What the set-up found, for a screen: whether a program of the system handed over to this one
// (its terminal is set up and shows that program's picture), and the locale's character set.
struct ProcessSetup {
  bool handedOver = false;
  LocaleCharset charset;
};

// Sets up the process before anything else runs. For every kind: SIGCHLD to its default (one
// that a parent ignored would let the kernel collect lp and lose its status), and SIGXFSZ to a
// handler that does nothing, so that a write past a file-size limit (ulimit -f) fails with EFBIG
// and is a fault like a full disk, not the death of the program midway through a rewrite. A
// handler, unlike SIG_IGN, is not passed on through exec to the programs started later.
// A screen also catches SIGPIPE the same way (a dead lp is a fault, not the end with the terminal
// raw), takes the hand-over's mark before anything could pass it on, installs the terminal's
// handlers of the ending signals, SIGTSTP, SIGCONT and SIGWINCH, then lets in the signals a
// hand-over held back across the exec (one that came in between is recorded, and acted on at the
// first wait), and reads the locale's character set (the C library's calls stay in the C locale).
// A command keeps SIGPIPE and the ending signals as it found them: a closed pipe or Ctrl-C ends
// it at once, as it ends other tools; a rewrite stopped so leaves the old file whole, and its
// temporaries go with the next rewrite or export to that name.
ProcessSetup setUpProcess(ProcessKind kind);

}  // namespace quill
