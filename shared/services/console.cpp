// Console: screen output, the line editor and the key waits, over a Screen and a Terminal.
#include "console.h"

#include <string>

#include "model/cp437.h"

namespace quill {

Key Console::keyWait() {
  if (auto key = terminal_.pollKey()) return *key;
  terminal_.present(screen_);
  return terminal_.waitKey();
}

std::string Console::itemInput(std::string_view prompt) {
  std::string shown(prompt);
  shown += "? ";
  screen_.write(shown);
  return readLine(true);
}

std::string Console::lineInput(std::string_view prompt) {
  screen_.write(prompt);
  return readLine(false);
}

std::string Console::readLine(bool refuseComma) {
  std::string line;
  for (;;) {
    const Key key = keyWait();
    if (key.is(KeyName::Enter)) {
      screen_.endLine();
      return line;
    }
    if (key.is(KeyName::Backspace)) {
      if (!line.empty()) {
        line.pop_back();
        screen_.eraseBack();
      }
      continue;
    }
    if (!key.isCharacter()) continue;  // arrows, function keys and other named keys do nothing
    const auto byte = cp437::byteFor(key.ch());
    // The one bound on an item holds for typing too: what is typed can always be read back.
    if (!byte || (refuseComma && *byte == ',') || line.size() >= itemBound_) {
      terminal_.bell();
      continue;
    }
    const char c = static_cast<char>(*byte);
    line += c;
    screen_.write(std::string_view(&c, 1));
  }
}

void Console::pause(long steps) {
  sleepFor(std::chrono::milliseconds(steps * 1000 / kPauseStepsPerSecond));
}

void Console::sleepFor(std::chrono::milliseconds time) {
  terminal_.present(screen_);
  terminal_.sleepFor(time);
}

void Console::shadowedLabel(std::string_view text, int row, int col, int fg, int bg, int run) {
  setColours(fg, bg);
  move(row, col);
  print(text);
  setColours(colour::kBlack, colour::kBlue);
  move(row, col - 1);
  print(std::string(1, glyph::kLowerHalf));
  move(row + 1, col - 1);
  print(std::string(static_cast<std::size_t>(run), glyph::kUpperHalf));
}

void Console::titleBanner(std::string_view text, int row, int col) {
  shadowedLabel(text, row, col, colour::kBrightWhite, colour::kRed, static_cast<int>(text.size()));
}

}  // namespace quill
