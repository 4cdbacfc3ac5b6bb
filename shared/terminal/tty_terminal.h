// TtyTerminal: the real device. Raw mode on the controlling terminal, the alternate screen, line
// wrap off; presents through a Painter with one write; decodes keys; acts on signals and resizes.
#pragma once

#include <termios.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "model/keys.h"
#include "model/painter.h"
#include "terminal/locale_charset.h"
#include "terminal/terminal.h"
#include "terminal/tty_output.h"

namespace quill {

class TtyTerminal : public Terminal {
 public:
  // Takes over the terminal on standard input and output. `handedOver`: a program of the system
  // handed the terminal over already set up, its picture on the alternate screen; the screens
  // are not switched again. The set-up goes out with the first paint, in the same write.
  // Throws Fault with a message saying that a terminal is needed when there is none, TERM is
  // unset or "dumb".
  // The glyphs go out in the locale's character set as the C library has it (UTF-8, an 8-bit
  // set, else ASCII stand-ins); a lone ESC waits ESCDELAY milliseconds (50 without it). The
  // alternate screen is used where terminfo says the terminal has one.
  static std::unique_ptr<TtyTerminal> open(bool handedOver = false);
  // The same with the locale's character set as the process set-up read it.
  static std::unique_ptr<TtyTerminal> open(bool handedOver, LocaleCharset charset);
  ~TtyTerminal() override;

  void present(const Screen& screen) override;
  Key waitKey() override;
  std::optional<Key> pollKey() override;
  void bell() override;
  void sleepFor(std::chrono::milliseconds time) override;
  // Leaves the terminal as `how` says. Idempotent; a Restore after a KeepPicture still leaves
  // the alternate screen (a hand-over that could not start its program).
  void leave(Leave how) override;
  WindowSize windowSize() override;
  void followWindow(WindowSize least, const std::string& need) override;
  Wake waitAny(int watchFd, std::chrono::milliseconds timeout) override;
  void markPastes(bool on) override;
  void interruptAsKey(bool on) override;
  void suspend() override { stopForJobControl(); }

  const Capabilities& capabilities() const { return caps_; }
  std::chrono::milliseconds escDelay() const { return decoder_.escDelay(); }

  // For a hand-over, with the signals of handOverSignalSet() blocked: takes those that came
  // since they were blocked, and those recorded before. A stop is acted on at once, as at a key
  // wait. Returns 128 + the signal for an ending one (the program ends instead of handing
  // over), else 0.
  int takeHeldSignals();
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
  // Whose the terminal is.
  enum class Hold {
    Active,       // this program's: read and written
    Away,         // stopped, or continued in the background: another job's, left untouched
    KeptPicture,  // handed to a program of the system, set up, the picture kept
    Restored,     // given back as it was found
  };
  // What the terminal shows.
  enum class Shows {
    ShellScreen,    // what was there before; the set-up has not gone out
    HandedPicture,  // the picture a program of the system left, set up; nothing sent yet
    OurScreen,      // the set-up went out, and the screen with it
    SizeNotice,     // the notice that the window is too small
  };

  TtyTerminal(int in, int out, const termios& saved, const termios& raw, Capabilities caps,
              bool altScreen, bool handedOver, std::chrono::milliseconds escDelay);
  // Takes one key. With `block` it waits for one; without, it takes only bytes already there.
  // While the size notice is up, every key is dropped with the bell.
  std::optional<Key> takeKey(bool block);
  // What woke a wait: input can be read; the watched descriptor can be read.
  struct Event {
    bool input = false;
    bool watched = false;
  };
  // Sleeps until input (when `input`), `watchFd` readable (when not -1), a signal, a hang-up, or
  // `timeout` (negative: no limit). Throws SessionEnded when the terminal went away.
  Event waitEvent(bool input, std::chrono::nanoseconds timeout, int watchFd = -1);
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
  // The tty modes as found (while the terminal is this program's), then the bytes that undo the
  // set-up (the alternate screen left, or the window cleared where there is none, when
  // `leaveScreen`), for at most kLeaveStall.
  void handBack(bool leaveScreen) noexcept;
  // True when this program's process group is the terminal's foreground.
  bool inForeground() const;
  // Shows the size notice when the terminal is too small; else, when something was shown or the
  // notice was up, paints everything again.
  void checkSize();
  // Clears the terminal and paints the last screen from scratch.
  void repaint();
  // The number of bytes waiting in the tty's input queue.
  int bytesWaiting();
  // Tells the painter whether the window is exactly the size of `screen`.
  void matchWindow(const Screen& screen);
  // The bytes that turn on bracketed paste, where it is asked for.
  std::string pasteSequence() const;
  // Writes all the bytes, after the set-up when that has not gone out yet, in one write. Throws
  // SessionEnded when the terminal takes no output.
  void send(const std::string& bytes);

  int in_;
  int out_;
  TtyOutput output_;
  termios saved_;
  termios raw_;
  Capabilities caps_;
  bool altScreen_;  // terminfo: the terminal has an alternate screen
  Painter painter_;
  Hold hold_ = Hold::Active;
  Shows shows_;
  WindowSize window_;  // the window's size as last looked up
  bool windowKnown_ = false;
  // The least size and the notice's words (the screens' 80 x 25 unless the program's screen
  // follows the window), and a resize not yet told.
  bool follows_ = false;
  WindowSize least_;
  std::string need_ = "Quillorant needs a terminal of " + std::to_string(Screen::kCols) + " x " +
                      std::to_string(Screen::kRows);
  bool resized_ = false;
  Screen last_;
  bool presented_ = false;  // last_ holds a screen presented
  KeyDecoder decoder_;
  int waiting_ = 0;          // bytes known to wait in the input queue
  bool keyDropped_ = false;  // a key was dropped while the notice is up; the bell is due
  bool stuck_ = false;       // the terminal took no output for a whole bound
  bool pasteMarks_ = false;  // bracketed paste asked for (markPastes)
};

}  // namespace quill
