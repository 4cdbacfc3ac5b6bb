// Terminal: the device seam. The Console paints the Screen through it and reads keys from it.
// The real device speaks ECMA-48 to the tty; the scripted one serves tests.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/session_ended.h"
#include "model/keys.h"
#include "model/screen.h"

namespace quill {

// How the terminal is left when the program goes.
enum class Leave {
  KeepPicture,  // hand-over to a program of the system: keep the alternate screen and picture
  Restore,      // end of the run, a fault, a signal, or hand-over to `error`: leave it fully
};

// The size of a window in cells.
struct WindowSize {
  int rows = Screen::kRows;
  int cols = Screen::kCols;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// What a wait for a key, a resize or a watched descriptor brought; all false when the wait's time
// ran out.
struct Wake {
  std::optional<Key> key;  // a key came
  bool resized = false;    // the window may have another size now: windowSize() tells
  bool watched = false;    // the watched descriptor can be read
};

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Makes the terminal show the screen.
  virtual void present(const Screen& screen) = 0;
  // Blocks until a key comes and returns it.
  virtual Key waitKey() = 0;
  // Returns a key when one can be taken without waiting, else nothing.
  virtual std::optional<Key> pollKey() = 0;
  virtual void bell() = 0;
  // Sleeps; a signal that ends the program cuts it short.
  virtual void sleepFor(std::chrono::milliseconds time) = 0;
  // Puts the terminal back for whatever runs next. Idempotent.
  virtual void leave(Leave how) = 0;

  // For a program whose screen follows the window (the table view); the four programs never
  // call these and keep their 80 x 25 screen.
  // The window's size (80 x 25 where it is not known).
  virtual WindowSize windowSize() { return {}; }
  // The smallest window the program works in, and what the notice of a smaller one says before
  // "; this one is W x H.". From then on a resize paints nothing by itself: the program is told
  // (Wake::resized) and presents a screen of the new size.
  virtual void followWindow(WindowSize least, const std::string& need) {
    (void)least;
    (void)need;
  }
  // Stops the program as Ctrl-Z does in a shell (the terminal as it was found meanwhile); back
  // in front (fg), the terminal is taken again and the last screen painted whole.
  virtual void suspend() {}
  // Makes Ctrl-C a key (KeyName::Control 3) instead of SIGINT while the program runs (a program
  // that stops its long work on it); a SIGINT sent from elsewhere still ends the program.
  virtual void interruptAsKey(bool on) { (void)on; }
  // Asks the terminal to mark what is pasted (bracketed paste: KeyName::PasteBegin and
  // PasteEnd around the pasted keys) while the program runs; undone when it leaves or stops.
  virtual void markPastes(bool on) { (void)on; }
  // Blocks until a key comes, the window is resized, `watchFd` (when not -1) can be read, or
  // `timeout` passes (negative: no limit).
  virtual Wake waitAny(int watchFd, std::chrono::milliseconds timeout) {
    (void)watchFd;
    (void)timeout;
    return Wake{waitKey()};
  }
};

}  // namespace quill
