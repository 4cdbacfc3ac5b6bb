// Keys and the key decoder: terminal bytes in, keys out. A key is a character or a named key,
// never both. Time is an input: the caller reports a quiet line with timeout().
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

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
  Function,  // F1 to F12; number() tells which
  Control,   // another control byte (Ctrl-A ... ); number() holds the byte
  Alt,       // ESC followed by a byte that starts no sequence; number() holds the byte (the code
             // point when the byte leads a UTF-8 character)
  Unknown,   // a CSI or SS3 sequence the decoder does not name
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

// A readable name for a key, for test messages: "'a'", "Enter", "F5".
std::string describe(const Key& key);

class KeyDecoder {
 public:
  // How long a lone ESC waits for a following byte before it counts as ESC.
  static constexpr std::chrono::milliseconds kEscDelay{50};

  // Takes one byte. Returns the key that this byte completes, if any.
  std::optional<Key> feed(unsigned char byte);
  // The line was quiet for kEscDelay: a pending lone ESC becomes ESC, a cut-off sequence an
  // unknown key, a cut-off UTF-8 character an unknown key. Nothing pending gives nothing.
  std::optional<Key> timeout();
  // True while bytes of an unfinished key are held.
  bool pending() const { return !held_.empty(); }
  // True while the held bytes are an ESC that may still start a sequence, so the caller must
  // wait at most kEscDelay for the next byte.
  bool escPending() const { return pending() && held_[0] == 0x1b; }

 private:
  std::optional<Key> finishEscape();
  std::optional<Key> finishUtf8(unsigned char byte);

  std::string held_;
  int utf8Left_ = 0;
};

}  // namespace quill
