// Fuzz target for the key decoder and the line editor: the fuzzed bytes are a keyboard script
// for a ScriptedTerminal, taken by Console::itemInput, lineInput, keyWait and the terminal's
// pollKey in a fuzzed order; every result is checked against a model run over the same keys.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "fuzz_support.h"
#include "model/cp437.h"
#include "model/keys.h"
#include "model/screen.h"
#include "scripted_terminal.h"
#include "terminal/terminal.h"

namespace {

constexpr std::size_t kHeader = 5;

[[noreturn]] void fail(const char* what) { quill::fuzz::fail("key editor fuzz", what); }

enum class Op { Item, Line, Wait, Poll };

// The script split into the chunks of separate type() calls: a quiet line between two chunks.
std::vector<std::string_view> chunksOf(std::string_view script, int quietByte) {
  std::vector<std::string_view> chunks;
  if (quietByte == 0) {
    chunks.push_back(script);
    return chunks;
  }
  for (;;) {
    const std::size_t at = script.find(static_cast<char>(quietByte));
    if (at == std::string_view::npos) break;
    chunks.push_back(script.substr(0, at));
    script.remove_prefix(at + 1);
  }
  chunks.push_back(script);
  return chunks;
}

void checkKey(const quill::Key& key) {
  if (key.isCharacter()) {
    if (key.number() != 0) fail("a character key carries a number");
    const char32_t ch = key.ch();
    if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) fail("a character is no code point");
    if (ch < 0x20 || ch == 0x7F) fail("a control byte came as a character");
  } else if (key.ch() != 0) {
    fail("a named key carries a character");
  }
}

// Every key the script gives, decoded by a decoder of its own: a quiet line after each chunk.
std::deque<quill::Key> modelKeys(const std::vector<std::string_view>& chunks) {
  std::deque<quill::Key> keys;
  quill::KeyDecoder decoder;
  quill::KeyDecoder::Time now{};
  for (std::string_view chunk : chunks) {
    for (const char byte : chunk) {
      const bool wasPending = decoder.pending();
      const auto key = decoder.feed(static_cast<unsigned char>(byte), now);
      const auto b = static_cast<unsigned char>(byte);
      // With nothing held, an ASCII byte other than ESC is a whole key by itself.
      if (!wasPending && b < 0x80 && b != 0x1b && !key) fail("an ASCII byte gave no key");
      if (!wasPending && b >= 0x20 && b < 0x7F && !(*key == quill::Key::character(b))) {
        fail("a printable ASCII byte is not its own character");
      }
      if (key) keys.push_back(*key);
    }
    now += quill::KeyDecoder::kEscDelay;
    if (auto key = decoder.noByteBy(now)) keys.push_back(*key);
    if (decoder.pending()) fail("a quiet line left bytes held");
  }
  for (const quill::Key& key : keys) checkKey(key);
  return keys;
}

// What the line editor makes of the keys up to Enter; nothing when the keys run out first.
// Counts the refused characters (each rings the bell) and collects the bytes typed.
std::optional<std::string> modelLine(std::deque<quill::Key>& keys, bool refuseComma, int& bells,
                                     std::string& typed) {
  std::string line;
  while (!keys.empty()) {
    const quill::Key key = keys.front();
    keys.pop_front();
    if (key.is(quill::KeyName::Enter)) return line;
    if (key.is(quill::KeyName::Backspace)) {
      if (!line.empty()) line.pop_back();
      continue;
    }
    if (!key.isCharacter()) continue;
    const auto byte = quill::cp437::byteFor(key.ch());
    if (!byte || (refuseComma && *byte == ',')) {
      ++bells;
      continue;
    }
    typed += static_cast<char>(*byte);
    line += static_cast<char>(*byte);
  }
  return std::nullopt;
}

void checkCursor(const quill::Screen& screen) {
  if (screen.row() < 1 || screen.row() > quill::Screen::kRows) fail("cursor row off the screen");
  if (screen.col() < 1 || screen.col() > quill::Screen::kCols) fail("cursor column off the screen");
}

// Passes everything to the scripted terminal, and checks the console's cursor each time the
// console asks for a key, so a cursor that leaves the screen in the middle of a line is caught.
class CheckingTerminal : public quill::Terminal {
 public:
  explicit CheckingTerminal(quill::ScriptedTerminal& inner) : inner_(inner) {}
  void watch(const quill::Screen& screen) { screen_ = &screen; }

  void present(const quill::Screen& screen) override {
    check();
    inner_.present(screen);
  }
  quill::Key waitKey() override {
    check();
    return inner_.waitKey();
  }
  std::optional<quill::Key> pollKey() override {
    check();
    return inner_.pollKey();
  }
  void bell() override { inner_.bell(); }
  void sleepFor(std::chrono::milliseconds time) override { inner_.sleepFor(time); }
  void leave(quill::Leave how) override { inner_.leave(how); }

 private:
  void check() const {
    if (screen_) checkCursor(*screen_);
  }

  quill::ScriptedTerminal& inner_;
  const quill::Screen* screen_ = nullptr;
};

}  // namespace

// Input: a header of five bytes, then the script. Header: the order of the calls (two bits a
// call, four calls, repeated), the start row and column, the prompt length, and a byte that
// marks a quiet line in the script (0: none).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  const std::uint8_t plan = data[0];
  const int startRow = 1 + data[1] % quill::Screen::kRows;
  const int startCol = 1 + data[2] % quill::Screen::kCols;
  const std::string prompt(data[3] % 120, 'P');
  const int quietByte = data[4];
  const std::string_view script(reinterpret_cast<const char*>(data + kHeader), size - kHeader);

  const std::vector<std::string_view> chunks = chunksOf(script, quietByte);
  std::deque<quill::Key> keys = modelKeys(chunks);

  quill::ScriptedTerminal terminal;
  for (std::string_view chunk : chunks) terminal.type(chunk);
  CheckingTerminal checking(terminal);
  quill::Console console(checking);
  const quill::Screen& screen = console.screen();
  checking.watch(screen);
  console.move(startRow, startCol);
  checkCursor(screen);

  int bells = 0;
  for (unsigned step = 0;; ++step) {
    const Op op = static_cast<Op>((plan >> (2 * (step % 4))) & 3);
    try {
      if (op == Op::Item || op == Op::Line) {
        const bool item = op == Op::Item;
        std::string typed;
        const auto expected = modelLine(keys, item, bells, typed);
        const std::string line = item ? console.itemInput(prompt) : console.lineInput(prompt);
        if (!expected) fail("a line came back after the keys ran out");
        if (line != *expected) fail("the line differs from the keys typed");
        if (item && line.find(',') != std::string::npos) fail("item input returned a comma");
        for (const char c : line) {
          if (typed.find(c) == std::string::npos) fail("a byte came back that was not typed");
        }
        if (screen.col() != 1 || screen.wrapPending()) fail("a line did not end at column 1");
      } else if (op == Op::Wait) {
        const quill::Key key = console.keyWait();
        if (keys.empty()) fail("keyWait gave a key after the keys ran out");
        if (!(key == keys.front())) fail("keyWait gave another key");
        keys.pop_front();
      } else {
        const std::optional<quill::Key> key = checking.pollKey();
        if (!key) {
          if (!keys.empty()) fail("keyPoll gave nothing while keys were left");
          break;
        }
        if (keys.empty() || !(*key == keys.front())) fail("keyPoll gave another key");
        keys.pop_front();
      }
    } catch (const quill::SessionEnded&) {
      if (!keys.empty()) fail("the session ended while keys were left");
      break;
    }
    checkCursor(screen);
    if (terminal.bells() != bells) fail("the bell count differs from the refused characters");
  }
  checkCursor(screen);
  if (!terminal.used()) fail("keys were left in the script");
  return 0;
}
