// Console: the text screen and keyboard as the dialogues use them. It changes only the Screen and
// presents it through the Terminal whenever it is about to wait for input that has not arrived.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/item_limit.h"
#include "model/keys.h"
#include "model/screen.h"
#include "terminal/terminal.h"

namespace quill {

// Colour numbers of the PC text palette that the screens use.
namespace colour {
inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kRed = 4;
inline constexpr int kYellow = 14;
inline constexpr int kBrightWhite = 15;
}  // namespace colour

// The glyphs of the labels and boxes, as code page 437 bytes.
namespace glyph {
inline constexpr char kLowerHalf = '\xDC';  // ▄
inline constexpr char kUpperHalf = '\xDF';  // ▀
inline constexpr char kFullBlock = '\xDB';  // █
inline constexpr char kDoubleBar = '\xCD';  // ═
}  // namespace glyph

// The banner the three working programs show at the top of their screens.
inline constexpr std::string_view kVersionBanner = " QUILLORANT ver.2.1 ";

class Console {
 public:
  explicit Console(Terminal& terminal) : terminal_(terminal) {}

  void clear() { screen_.clear(); }
  // The screen every program starts on: the whole screen cleared in bright white on blue, which
  // stays current. (The terminal is already an 80 by 25 colour text screen with no status line:
  // the device sets it up when it opens.)
  void startScreen() {
    useScreenColours();
    clear();
  }
  // Bright white on blue, the colours of every screen's text.
  void useScreenColours() { setColours(colour::kBrightWhite, colour::kBlue); }
  void setColours(int fg, int bg) { screen_.setColours(fg, bg); }
  void move(int row, int col) { screen_.move(row, col); }
  // Writes the text at the cursor and ends the line.
  void print(std::string_view text) { screen_.print(text); }

  // The next key: one already typed at once, else the screen is presented and the key waited
  // for.
  Key keyWait();
  // Writes the prompt and "? ", reads a line ended by Enter and returns it; the comma key is
  // refused with the bell, so the item never holds a comma, and so is every character past
  // kMaxItemBytes. The cursor ends at column 1 of the next row.
  std::string itemInput(std::string_view prompt);
  // As itemInput, but writes the prompt alone and takes every character, commas included, up to
  // kMaxItemBytes.
  std::string lineInput(std::string_view prompt);
  void bell() { terminal_.bell(); }
  // A pause of `steps` steps: the screen is presented, then the program sleeps for a time in
  // proportion, kPauseStepsPerSecond steps a second.
  void pause(long steps);
  // The screen is presented, then the program sleeps for `time`; a signal ends the sleep and the
  // program, as at a key wait.
  void sleepFor(std::chrono::milliseconds time);
  static constexpr long kPauseStepsPerSecond = 10000;

  // The text at (row, col) in the pair, "▄" at (row, col - 1) and a run of `run` "▀" on the row
  // below from col - 1, in black on blue, which stays current.
  void shadowedLabel(std::string_view text, int row, int col, int fg, int bg, int run);
  // The shadowed label in bright white on red with a run as long as the text.
  void titleBanner(std::string_view text, int row, int col);

  // Paints the screen now (before a hand-over or the end).
  void present() { terminal_.present(screen_); }

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }

  // Typing's bound on an item: kMaxItemBytes, what the item reader takes back.
  std::size_t itemBound() const { return itemBound_; }
  // Test seam: a smaller bound, so a test reaches it with less typing. The programs never set it.
  void setItemBoundForTests(std::size_t bytes) { itemBound_ = bytes; }

 private:
  std::string readLine(bool refuseComma);

  Terminal& terminal_;
  Screen screen_;
  std::size_t itemBound_ = kMaxItemBytes;
};

}  // namespace quill
