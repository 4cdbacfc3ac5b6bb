// Terminal: the device seam. The Console paints the Screen through it and reads keys from it.
// The real device speaks ECMA-48 to the tty; the scripted one serves tests.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "keys.h"
#include "screen.h"
#include "session_ended.h"

namespace quill {

// How the terminal is left when the program goes.
enum class Leave {
  KeepPicture,  // hand-over to a program of the system: keep the alternate screen and picture
  Restore,      // end of the run, a fault, a signal, or hand-over to `error`: leave it fully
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
};

}  // namespace quill
