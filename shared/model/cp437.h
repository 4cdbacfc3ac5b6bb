// Code page 437: a Unicode glyph for each of the 256 bytes, and the reverse map for typed
// characters. Byte 0x00 and 0xFF show as blanks; control bytes show as their PC glyphs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quill::cp437 {

// The glyph shown for a byte.
char32_t glyph(unsigned char byte);

// True when the byte shows as a blank: the space, 0x00 and 0xFF (glyph() is U' ' for just these).
inline bool showsBlank(unsigned char byte) { return byte == ' ' || byte == 0x00 || byte == 0xFF; }

// The byte a typed character stands for, or nothing when code page 437 has no such character.
// The blank and the 95 printable ASCII characters map to themselves; U+0000 has no byte.
std::optional<unsigned char> byteFor(char32_t ch);

// A plain ASCII character shown for a byte where the terminal cannot show UTF-8:
// printable ASCII as itself, the block glyphs as '#', the double line as '=', any other as '?'.
char asciiStandIn(unsigned char byte);

// An 8-bit character set other than ASCII (ISO-8859-1 and the like), as the two tables that
// the terminal's glyphs and typed bytes go through: code page 437 to Unicode to that set, and
// back.
struct EightBitSet {
  // The byte of the set that shows each code page 437 byte's glyph; 0 where the set has no such
  // glyph (an ASCII stand-in is shown then). Never a control byte.
  std::array<unsigned char, 256> shown{};
  // The character that the byte 0x80 + i of the set stands for when typed; 0 where none.
  std::array<char32_t, 128> typed{};
};

// The byte that shows `byte`'s glyph in the set: its own byte, else the ASCII stand-in.
inline char showIn(const EightBitSet& set, unsigned char byte) {
  const unsigned char shown = set.shown[byte];
  return shown != 0 ? static_cast<char>(shown) : asciiStandIn(byte);
}

// Appends the UTF-8 encoding of a code point.
void appendUtf8(std::string& out, char32_t ch);

// The glyphs of a byte string, as UTF-8 (or as ASCII stand-ins when utf8 is false).
std::string toDisplay(std::string_view bytes, bool utf8 = true);

}  // namespace quill::cp437
