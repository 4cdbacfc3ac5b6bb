// Code page 437: a Unicode glyph for each of the 256 bytes, and the reverse map for typed
// characters. Byte 0x00 and 0xFF show as blanks; control bytes show as their PC glyphs.
#pragma once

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

// Appends the UTF-8 encoding of a code point.
void appendUtf8(std::string& out, char32_t ch);

// The glyphs of a byte string, as UTF-8 (or as ASCII stand-ins when utf8 is false).
std::string toDisplay(std::string_view bytes, bool utf8 = true);

}  // namespace quill::cp437
