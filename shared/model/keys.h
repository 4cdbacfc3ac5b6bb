// Keys and the key decoder: terminal bytes in, keys out. A key is a character or a named key,
// never both. Time is an input: each byte comes with its time, and the caller says when no byte
// has come by a given time.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill {

enum class KeyName : std::uint8_t {
  None,  // the key is a character
  Enter,
  Backspace,
  Tab,
  Escape,  // a lone ESC
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  Insert,
  Delete,
  PageUp,
  PageDown,
  Function,    // F1 to F12; number() tells which
  Control,     // another control byte (Ctrl-A ... ); number() holds the byte
  Alt,         // ESC followed by a byte that starts no sequence; number() holds the byte (the code
               // point when the byte leads a UTF-8 character)
  Unknown,     // a CSI or SS3 sequence the decoder does not name
  BackTab,     // Shift-Tab (CSI Z)
  PasteBegin,  // the start of a bracketed paste (CSI 200 ~): the keys up to PasteEnd were pasted
  PasteEnd,    // its end (CSI 201 ~)
};

class Key {
 public:
  Key() = default;
  static Key character(char32_t ch) { return Key(ch, KeyName::None, 0); }
  static Key named(KeyName name, int number = 0) { return Key(0, name, number); }

  bool isCharacter() const { return name_ == KeyName::None; }
  bool is(KeyName name) const { return name_ == name; }
  char32_t ch() const { return ch_; }
  KeyName name() const { return name_; }
  int number() const { return number_; }
  friend bool operator==(const Key&, const Key&) = default;

 private:
  Key(char32_t ch, KeyName name, int number) : ch_(ch), name_(name), number_(number) {}
  char32_t ch_ = 0;
  KeyName name_ = KeyName::None;
  int number_ = 0;
};

// The wait of a lone ESC that the environment's ESCDELAY asks for, read as ncurses reads it: a
// whole number of milliseconds (decimal, or 0x hexadecimal, or 0 octal), not negative; `absent`
// for a null, empty or other value.
std::chrono::milliseconds escDelayFrom(const char* value, std::chrono::milliseconds absent);

// A readable name for a key, for test messages: "'a'", "Enter", "F5".
std::string describe(const Key& key);

class KeyDecoder {
 public:
  // A moment on any steady clock, as a time since its start; the decoder reads no clock itself.
  using Time = std::chrono::nanoseconds;
  // How long held bytes (a lone ESC above all) wait for a following byte before they settle,
  // unless the decoder is told otherwise.
  static constexpr std::chrono::milliseconds kEscDelay{50};

  // `escDelay`: how long held bytes wait (ESCDELAY of the environment, where set). `eightBit`:
  // the characters that the bytes 0x80 to 0xFF type in an 8-bit character set (0 for none),
  // which then stand alone; without it those bytes are UTF-8. The table must outlive the
  // decoder.
  explicit KeyDecoder(std::chrono::milliseconds escDelay = kEscDelay,
                      const std::array<char32_t, 128>* eightBit = nullptr)
      : escDelay_(escDelay), eightBit_(eightBit) {}

  // Takes one byte that came at `at`. Returns the key this byte completes, if any. Held bytes
  // that waited the delay or more settle first (a lone ESC is then ESC): their key is returned,
  // and a key of this byte follows from the next noByteBy().
  std::optional<Key> feed(unsigned char byte, Time at);
  // No byte came by `now`: held bytes that have waited the delay or more settle. A lone ESC
  // becomes ESC, a cut-off sequence or UTF-8 character an unknown key. Returns a key that
  // waits from feed() first. Nothing held, or held for less, gives nothing.
  std::optional<Key> noByteBy(Time now);
  // True while bytes of an unfinished key are held or a key waits to be taken.
  bool pending() const { return !ready_.empty() || !held_.empty(); }
  // When noByteBy() next gives a key if no byte comes first; only while pending().
  Time deadline() const { return ready_.empty() ? heldSince_ + escDelay_ : Time::min(); }
  std::chrono::milliseconds escDelay() const { return escDelay_; }
  // True while the held bytes begin with an ESC that may still start a sequence.
  bool escPending() const { return !held_.empty() && held_[0] == 0x1b; }

 private:
  std::optional<Key> take(unsigned char byte);
  Key settle();
  std::optional<Key> finishUtf8(unsigned char byte);
  // The key of a byte 0x80 to 0xFF of the 8-bit set, standing alone or after an ESC.
  Key eightBitKey(unsigned char byte, bool alt) const;

  std::chrono::milliseconds escDelay_;
  const std::array<char32_t, 128>* eightBit_;
  std::string held_;
  int utf8Left_ = 0;
  Time heldSince_{};        // when the last held byte came
  std::vector<Key> ready_;  // keys made by feed() and not yet taken
};

}  // namespace quill
