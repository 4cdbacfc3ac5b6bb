// Painter: turns the difference between what the terminal shows and the Screen into ECMA-48
// bytes. The only place that knows escape sequences; pure, so tests feed its output into a
// terminal model.
#pragma once

#include <array>
#include <string>

#include "screen.h"

namespace quill {

struct Capabilities {
  int colours = 8;     // terminfo `colors`: 16 or more gives bright foregrounds as SGR 90-97
  bool bce = false;    // terminfo `bce`: erasing fills with the current background
  bool utf8 = true;    // glyphs as UTF-8; otherwise ASCII stand-ins
};

class Painter {
 public:
  explicit Painter(Capabilities caps) : caps_(caps) {}

  // The bytes that take the terminal from what it shows to `screen`: only changed cells, the
  // cursor moved only where the next cell is not adjacent, colours set only where they change,
  // the cursor left at the screen's cursor and, when anything is sent, the colours at the
  // screen's current pair. The first paint (and the one after invalidate()) paints every cell.
  // Sending nothing when nothing changed.
  std::string paint(const Screen& screen);
  // Forgets what the terminal shows, so the next paint paints every cell.
  void invalidate() { valid_ = false; }

  // Sequences the terminal session uses around painting.
  static std::string enterSequence();   // alternate screen, wrap off, cursor keys normal
  static std::string leaveSequence(bool leaveAltScreen);  // SGR 0, wrap on, cursor shown
  static std::string sgr(Pair pair, const Capabilities& caps);

 private:
  Capabilities caps_;
  bool valid_ = false;
  std::array<Cell, Screen::kRows * Screen::kCols> front_{};
  Pair pen_{};           // the terminal's current colours
  bool penKnown_ = false;
  int curRow_ = 0;       // where the terminal's cursor stands (0 when unknown)
  int curCol_ = 0;
  bool cursorShown_ = true;
};

}  // namespace quill
