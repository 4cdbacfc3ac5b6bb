// Painter: turns the difference between what the terminal shows and the Screen into ECMA-48
// bytes. The only place that knows escape sequences; pure, so tests feed its output into a
// terminal model.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/cp437.h"
#include "model/screen.h"

namespace quill {

struct Capabilities {
  int colours = 8;   // terminfo `colors`: 16 or more gives bright foregrounds as SGR 90-97
  bool bce = false;  // terminfo `bce`: erasing fills with the current background
  bool utf8 = true;  // glyphs as UTF-8; otherwise as below
  // Without UTF-8: the locale's 8-bit character set, whose glyphs are shown as its bytes; without
  // one (ASCII), every glyph beyond ASCII as its stand-in.
  std::optional<cp437::EightBitSet> eightBit;
};

class Painter {
 public:
  explicit Painter(Capabilities caps) : caps_(caps) {}

  // The bytes that take the terminal from what it shows to `screen`: only changed cells, the
  // cursor moved only where the next cell is not adjacent, colours set only where they change,
  // the cursor left at the screen's cursor and, when anything is sent, the colours at the
  // screen's current pair. The first paint (and the one after invalidate(), or after the
  // screen's size changed) paints every cell.
  // Sending nothing when nothing changed.
  std::string paint(const Screen& screen);
  // Forgets what the terminal shows, so the next paint paints every cell.
  void invalidate() { valid_ = false; }
  // The terminal shows a picture that the next paint of every cell overwrites cell by cell: that
  // paint sends no erase of the whole window first, so no frame ever shows the window erased
  // before its cells come (a terminal may show the erase on its own).
  void paintOverPicture() { overPicture_ = true; }
  // Whether the terminal's window is exactly the screen's size. Then a paint of every cell with
  // bce starts with one erase of the whole window in the commonest blank colours; on a larger
  // window that erase would colour cells outside the screen, so blanks are erased run by run.
  void setWindowExact(bool exact) { windowExact_ = exact; }

  // The sequences of the terminal session around painting.
  // Wrap off, cursor keys and keypad normal; first the alternate screen when `switchScreen` (a
  // program started by another of the system finds it already there).
  static std::string enterSequence(bool switchScreen);
  // SGR 0, wrap on, cursor shown; with `leaveAltScreen` its picture cleared and the alternate
  // screen left.
  static std::string leaveSequence(bool leaveAltScreen);
  // SGR 0, cursor home, the whole window erased.
  static std::string clearSequence();
  // The terminal's own modes and colours back, the window cleared, and `text` (printable ASCII)
  // on its first row.
  static std::string noticeSequence(std::string_view text);
  // The terminal's bell.
  static std::string bellSequence() { return "\a"; }
  static std::string sgr(Pair pair, const Capabilities& caps);

 private:
  Capabilities caps_;
  bool valid_ = false;
  bool windowExact_ = false;
  bool overPicture_ = false;
  std::vector<Cell> front_;
  int frontRows_ = 0;  // the size of the screen front_ holds
  int frontCols_ = 0;
  Pair pen_{};  // the terminal's current colours
  bool penKnown_ = false;
  int curRow_ = 0;  // where the terminal's cursor stands (0 when unknown)
  int curCol_ = 0;
  bool cursorShown_ = true;
};

}  // namespace quill
