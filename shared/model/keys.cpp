// The key decoder: control bytes, UTF-8 characters, CSI, SS3 and Linux-console sequences, and
// Alt-prefixed keys, with a lone ESC settled by the times the caller gives.
#include "model/keys.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "model/cp437.h"

namespace quill {
namespace {

constexpr unsigned char kEsc = 0x1b;
// The longest sequence held. Bytes of a longer one are absorbed without being kept until its
// final byte, which then gives an unknown key, so a flood never grows memory.
constexpr std::size_t kMaxHeld = 32;

Key unknown() { return Key::named(KeyName::Unknown); }

// The key of a byte below 0x80 that stands alone. A terminal sends CR for Enter; CR and LF each
// count as Enter, so a CR LF pair is two.
Key asciiKey(unsigned char byte) {
  switch (byte) {
    case '\r':
    case '\n':
      return Key::named(KeyName::Enter);
    case 0x08:
    case 0x7f:
      return Key::named(KeyName::Backspace);
    case '\t':
      return Key::named(KeyName::Tab);
    default:
      break;
  }
  if (byte < 0x20) return Key::named(KeyName::Control, byte);
  return Key::character(byte);
}

// How many bytes a UTF-8 character with this lead byte has; 0 for a byte that leads none.
int utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `byte` may follow `lead` as the first continuation byte: this rules out overlong
// forms, surrogates and code points above U+10FFFF.
bool firstContinuationOk(unsigned char lead, unsigned char byte) {
  switch (lead) {
    case 0xE0:
      return byte >= 0xA0 && byte <= 0xBF;
    case 0xED:
      return byte >= 0x80 && byte <= 0x9F;
    case 0xF0:
      return byte >= 0x90 && byte <= 0xBF;
    case 0xF4:
      return byte >= 0x80 && byte <= 0x8F;
    default:
      return byte >= 0x80 && byte <= 0xBF;
  }
}

char32_t decodeUtf8(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const int length = utf8Length(lead);
  char32_t ch = lead & (0x7F >> length);
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    ch = (ch << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
  }
  return ch;
}

Key function(int n) { return Key::named(KeyName::Function, n); }

// A cursor or function key named by a final letter, as CSI and SS3 both send them.
std::optional<Key> letterKey(unsigned char final) {
  switch (final) {
    case 'A':
      return Key::named(KeyName::Up);
    case 'B':
      return Key::named(KeyName::Down);
    case 'C':
      return Key::named(KeyName::Right);
    case 'D':
      return Key::named(KeyName::Left);
    case 'H':
      return Key::named(KeyName::Home);
    case 'F':
      return Key::named(KeyName::End);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return function(final - 'P' + 1);
    default:
      return std::nullopt;
  }
}

// The key of a VT-style "CSI n ~" sequence.
Key tildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return Key::named(KeyName::Home);
    case 2:
      return Key::named(KeyName::Insert);
    case 3:
      return Key::named(KeyName::Delete);
    case 4:
    case 8:
      return Key::named(KeyName::End);
    case 5:
      return Key::named(KeyName::PageUp);
    case 6:
      return Key::named(KeyName::PageDown);
    case 200:
      return Key::named(KeyName::PasteBegin);
    case 201:
      return Key::named(KeyName::PasteEnd);
    default:
      break;
  }
  if (n >= 11 && n <= 15) return function(n - 10);  // F1 to F5
  if (n >= 17 && n <= 21) return function(n - 11);  // F6 to F10
  if (n == 23 || n == 24) return function(n - 12);  // F11, F12
  return unknown();
}

// Whether the parameters are digits and semicolons only (no private marker, no intermediate).
bool plainParameters(std::string_view params) {
  for (const char c : params) {
    if (!(c == ';' || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// The key of a whole CSI sequence, given its parameter and intermediate bytes and its final byte.
// Modifier parameters (";5" for Ctrl and the like) are ignored.
Key csiKey(std::string_view params, unsigned char final) {
  if (!plainParameters(params)) return unknown();
  if (final == '~') {
    int n = 0;
    std::size_t i = 0;
    for (; i < params.size() && params[i] != ';' && n < 1000; ++i) n = n * 10 + (params[i] - '0');
    if (i == 0) return unknown();
    return tildeKey(n);
  }
  if (final == 'Z') return Key::named(KeyName::BackTab);
  if (auto key = letterKey(final)) return *key;
  return unknown();
}

bool isParameterByte(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
bool isIntermediateByte(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
bool isFinalByte(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

}  // namespace

std::optional<Key> KeyDecoder::feed(unsigned char byte, Time at) {
  if (!held_.empty() && at - heldSince_ >= escDelay_) ready_.push_back(settle());
  std::optional<Key> key = take(byte);
  if (!held_.empty()) heldSince_ = at;
  if (ready_.empty()) return key;
  // Keys wait in the order they were made; the first goes out now.
  if (key) ready_.push_back(*key);
  const Key first = ready_.front();
  ready_.erase(ready_.begin());
  return first;
}

std::optional<Key> KeyDecoder::noByteBy(Time now) {
  if (!ready_.empty()) {
    const Key key = ready_.front();
    ready_.erase(ready_.begin());
    return key;
  }
  if (!held_.empty() && now - heldSince_ >= escDelay_) return settle();
  return std::nullopt;
}

std::optional<Key> KeyDecoder::take(unsigned char byte) {
  // A byte that cannot go on with the held bytes ends them: the byte starts a key of its own. If
  // that byte makes a whole key, that key is returned and the broken sequence is dropped (the
  // decoder returns at most one key per byte); otherwise the broken sequence gives an unknown key.
  auto restart = [this](unsigned char b) -> std::optional<Key> {
    held_.clear();
    utf8Left_ = 0;
    if (auto key = take(b)) return key;
    return unknown();
  };

  if (held_.empty()) {
    if (byte == kEsc) {
      held_.push_back(static_cast<char>(byte));
      return std::nullopt;
    }
    if (byte < 0x80) return asciiKey(byte);
    if (eightBit_ != nullptr) return eightBitKey(byte, false);
    const int length = utf8Length(byte);
    if (length == 0) return unknown();  // a stray continuation byte or a byte UTF-8 never uses
    held_.push_back(static_cast<char>(byte));
    utf8Left_ = length - 1;
    return std::nullopt;
  }

  if (static_cast<unsigned char>(held_[0]) != kEsc || utf8Left_ > 0) return finishUtf8(byte);

  if (held_.size() == 1) {
    if (byte == '[' || byte == 'O') {
      held_.push_back(static_cast<char>(byte));
      return std::nullopt;
    }
    if (byte == kEsc) return Key::named(KeyName::Escape);  // the second ESC is held in turn
    if (byte < 0x80) {
      held_.clear();
      return Key::named(KeyName::Alt, byte);
    }
    if (eightBit_ != nullptr) {
      held_.clear();
      return eightBitKey(byte, true);
    }
    const int length = utf8Length(byte);
    if (length == 0) return restart(byte);
    held_.push_back(static_cast<char>(byte));  // Alt with a non-ASCII character
    utf8Left_ = length - 1;
    return std::nullopt;
  }

  if (held_[1] == 'O') {  // SS3: optional parameter bytes, then one final byte
    if (isParameterByte(byte)) {
      if (held_.size() < kMaxHeld) held_.push_back(static_cast<char>(byte));
      return std::nullopt;
    }
    if (!isFinalByte(byte)) return restart(byte);
    const bool plain =
        held_.size() < kMaxHeld && plainParameters(std::string_view(held_).substr(2));
    held_.clear();
    if (!plain) return unknown();
    if (auto key = letterKey(byte)) return *key;
    return unknown();
  }

  // CSI.
  if (held_.size() == 3 && held_[2] == '[') {  // the Linux console's ESC [ [ A to E
    if (byte < 0x20 || byte > 0x7E) return restart(byte);
    held_.clear();
    if (byte >= 'A' && byte <= 'E') return function(byte - 'A' + 1);
    return unknown();
  }
  if (held_.size() == 2 && byte == '[') {
    held_.push_back(static_cast<char>(byte));
    return std::nullopt;
  }
  if (isParameterByte(byte) || isIntermediateByte(byte)) {
    if (held_.size() < kMaxHeld) held_.push_back(static_cast<char>(byte));
    return std::nullopt;
  }
  if (!isFinalByte(byte)) return restart(byte);
  const bool overlong = held_.size() >= kMaxHeld;
  const Key key = overlong ? unknown() : csiKey(std::string_view(held_).substr(2), byte);
  held_.clear();
  return key;
}

std::optional<Key> KeyDecoder::finishUtf8(unsigned char byte) {
  const bool alt = static_cast<unsigned char>(held_[0]) == kEsc;
  const std::size_t start = alt ? 1 : 0;
  const auto lead = static_cast<unsigned char>(held_[start]);
  const bool first = held_.size() == start + 1;
  const bool ok = first ? firstContinuationOk(lead, byte) : (byte >= 0x80 && byte <= 0xBF);
  if (!ok) {
    held_.clear();
    utf8Left_ = 0;
    if (auto key = take(byte)) return key;
    return unknown();
  }
  held_.push_back(static_cast<char>(byte));
  if (--utf8Left_ > 0) return std::nullopt;
  const char32_t ch = decodeUtf8(std::string_view(held_).substr(start));
  held_.clear();
  if (alt) return Key::named(KeyName::Alt, static_cast<int>(ch));
  return Key::character(ch);
}

Key KeyDecoder::eightBitKey(unsigned char byte, bool alt) const {
  const char32_t ch = (*eightBit_)[byte - 0x80];
  if (ch == 0) return unknown();  // a byte the set leaves unused, or a C1 control
  return alt ? Key::named(KeyName::Alt, static_cast<int>(ch)) : Key::character(ch);
}

Key KeyDecoder::settle() {
  // A lone ESC is ESC; a sequence or a character cut off by the quiet line is an unknown key.
  const bool loneEsc = held_.size() == 1 && static_cast<unsigned char>(held_[0]) == kEsc;
  held_.clear();
  utf8Left_ = 0;
  return loneEsc ? Key::named(KeyName::Escape) : unknown();
}

std::chrono::milliseconds escDelayFrom(const char* value, std::chrono::milliseconds absent) {
  if (value == nullptr || *value == '\0') return absent;
  char* end = nullptr;
  errno = 0;
  const long ms = std::strtol(value, &end, 0);
  if (errno != 0 || end == value || *end != '\0' || ms < 0 || ms > INT_MAX) return absent;
  return std::chrono::milliseconds(ms);
}

namespace {

std::string characterText(char32_t ch) {
  char buffer[16];
  if (ch >= 0x20 && ch != 0x7F && !(ch >= 0x80 && ch < 0xA0) && ch <= 0x10FFFF &&
      !(ch >= 0xD800 && ch <= 0xDFFF)) {
    std::string text = "'";
    cp437::appendUtf8(text, ch);
    return text + "'";
  }
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(ch));
  return buffer;
}

const char* nameText(KeyName name) {
  switch (name) {
    case KeyName::None:
      return "";
    case KeyName::Enter:
      return "Enter";
    case KeyName::Backspace:
      return "Backspace";
    case KeyName::Tab:
      return "Tab";
    case KeyName::Escape:
      return "Escape";
    case KeyName::Up:
      return "Up";
    case KeyName::Down:
      return "Down";
    case KeyName::Left:
      return "Left";
    case KeyName::Right:
      return "Right";
    case KeyName::Home:
      return "Home";
    case KeyName::End:
      return "End";
    case KeyName::Insert:
      return "Insert";
    case KeyName::Delete:
      return "Delete";
    case KeyName::PageUp:
      return "PageUp";
    case KeyName::PageDown:
      return "PageDown";
    case KeyName::Function:
      return "F";
    case KeyName::Control:
      return "Ctrl-";
    case KeyName::Alt:
      return "Alt-";
    case KeyName::Unknown:
      return "Unknown";
    case KeyName::BackTab:
      return "BackTab";
    case KeyName::PasteBegin:
      return "PasteBegin";
    case KeyName::PasteEnd:
      return "PasteEnd";
  }
  return "?";
}

}  // namespace

std::string describe(const Key& key) {
  if (key.isCharacter()) return characterText(key.ch());
  std::string text = nameText(key.name());
  switch (key.name()) {
    case KeyName::Function:
      return text + std::to_string(key.number());
    case KeyName::Control:
      if (key.number() >= 0 && key.number() < 0x20)
        return text + static_cast<char>('@' + key.number());
      return text + std::to_string(key.number());
    case KeyName::Alt:
      return text + characterText(static_cast<char32_t>(key.number()));
    default:
      return text;
  }
}

}  // namespace quill
