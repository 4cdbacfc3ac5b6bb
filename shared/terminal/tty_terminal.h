// TtyTerminal: the real device. Raw mode on the controlling terminal, the alternate screen, line
// wrap off; presents through a Painter with one write; decodes keys; acts on signals and resizes.
#pragma once

#include <termios.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "keys.h"
#include "painter.h"
#include "terminal.h"
#include "tty_output.h"

namespace quill {

class TtyTerminal : public Terminal {
 public:
  // Takes over the terminal on standard input and output. `handedOver`: a program of the system
  // handed the terminal over already set up, its picture on the alternate screen; the screens
  // are not switched again. The set-up goes out with the first paint, in the same write.
  // Throws Fault with a message saying that a terminal is needed when there is none, TERM is
  // unset or "dumb".
  static std::unique_ptr<TtyTerminal> open(bool handedOver = false);
  ~TtyTerminal() override;

  void present(const Screen& screen) override;
  Key waitKey() override;
  std::optional<Key> pollKey() override;
  void bell() override;
  void sleepFor(std::chrono::milliseconds time) override;
  // Leaves the terminal as `how` says. Idempotent; a Restore after a KeepPicture still leaves
  // the alternate screen (a hand-over that could not start its program).
  void leave(Leave how) override;

  const Capabilities& capabilities() const { return caps_; }
  // True when the terminal took no output for a whole bound: nothing more should be written to
  // it, a message on standard error included.
  bool stuck() const { return stuck_; }

  // How long a write waits for a terminal that takes no output (stopped output, a frozen link)
  // before the session ends as with a terminal that went away (status 1).
  static constexpr std::chrono::seconds kOutputStall{30};
  // How long the last bytes on the way out wait for such a terminal; the modes are put back
  // before, at once.
  static constexpr std::chrono::milliseconds kLeaveStall{200};
  // How often a program continued in the background looks whether it is in front again.
  static constexpr std::chrono::milliseconds kBackgroundLook{100};

 private:
  enum class State { Entered, KeptPicture, Restored };

  TtyTerminal(int in, int out, const termios& saved, const termios& raw, Capabilities caps,
              bool altScreen, bool handedOver);
  // Takes one key. With `block` it waits for one; without, it takes only bytes already there.
  std::optional<Key> takeKey(bool block);
  // Sleeps until input (when `input`), a signal, a hang-up, or `timeout` (negative: no limit).
  // Returns true when input can be read. Throws SessionEnded when the terminal went away.
  bool waitEvent(bool input, std::chrono::nanoseconds timeout);
  // Acts on a recorded signal: throws SessionEnded for an ending one, stops on SIGTSTP, takes
  // the terminal back on SIGCONT, re-checks the size on a resize.
  void checkSignals();
  // SIGTSTP: puts the terminal back as it was found, then stops the program; on SIGCONT goes on
  // with comeBack().
  void stopForJobControl();
  // After SIGCONT: in the terminal's foreground, its modes again and the whole screen painted
  // anew; in the background, nothing read or written until it is found in front again (a
  // SIGCONT, or a look every kBackgroundLook).
  void comeBack();
  // The tty modes as found (unless a hand-over put them back already), then the bytes that undo
  // the set-up (the alternate screen left when `leaveAltScreen`), for at most kLeaveStall.
  void handBack(bool leaveAltScreen) noexcept;
  // True when this program's process group is the terminal's foreground.
  bool inForeground() const;
  // Shows the size notice when the terminal is too small; else, when something was shown or the
  // notice was up, paints everything again.
  void checkSize();
  // Clears the terminal and paints the last screen from scratch.
  void repaint();
  // The number of bytes waiting in the tty's input queue.
  int bytesWaiting();
  // Writes all the bytes, after the set-up when that has not gone out yet, in one write. Throws
  // SessionEnded when the terminal takes no output.
  void send(const std::string& bytes);
  void installSignals();
  void restoreSignals() noexcept;

  int in_;
  int out_;
  TtyOutput output_;
  termios saved_;
  termios raw_;
  Capabilities caps_;
  bool altScreen_;  // terminfo: the terminal has an alternate screen
  Painter painter_;
  std::string setUp_;         // the set-up bytes, until they go out with the first write
  bool handedOver_;           // the program before left its picture on the terminal
  bool windowExact_ = false;  // the window is exactly 80 x 25
  Screen last_;
  bool presented_ = false;
  State state_ = State::Entered;
  bool tooSmall_ = false;
  KeyDecoder decoder_;
  int waiting_ = 0;     // bytes known to wait in the input queue
  bool away_ = false;   // stopped or in the background: the terminal is not ours to use
  bool stuck_ = false;  // the terminal took no output for a whole bound
};

// True when the character set of the locale that the environment names (LC_ALL, LC_CTYPE, LANG:
// the first that is set) is UTF-8. A name with a codeset ("C.UTF-8") is taken as written, without
// loading the locale; for one without ("en_US") the C library's locale tells.
bool localeIsUtf8();

}  // namespace quill
