// Code page 437: the glyph table, its reverse map, ASCII stand-ins and UTF-8 output.
#include "model/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quill::cp437 {
namespace {

// The glyphs of the control bytes 0x00 to 0x1F: the PC's pictures, but 0x00 shows as a blank.
// clang-format off
constexpr std::array<char32_t, 32> kControlGlyphs = {
    U' ', U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

// The glyphs of the bytes 0x80 to 0xFF; 0xFF, the no-break space, shows as a blank.
constexpr std::array<char32_t, 128> kHighGlyphs = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U' ',
};
// clang-format on

constexpr std::array<char32_t, 256> buildGlyphs() {
  std::array<char32_t, 256> glyphs{};
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int b = 0; b < 256; ++b) {
    const auto i = static_cast<std::size_t>(b);
    if (b < 0x20) {
      glyphs[i] = kControlGlyphs[i];
    } else if (b < 0x7F) {
      glyphs[i] = static_cast<char32_t>(b);  // ASCII shows as itself
    } else if (b == 0x7F) {
      glyphs[i] = U'\u2302';
    } else {
      // The high table starts at byte 0x80, so 0x80 reads entry 0 (U+00C7) and 0xFF reads entry
      // 127, the blank.
      glyphs[i] = kHighGlyphs[i - 0x80];
    }
  }
  return glyphs;
}

// The glyph of every byte. No byte shows as a control code.
constexpr std::array<char32_t, 256> kGlyphs = buildGlyphs();

constexpr unsigned char kNoBreakSpaceByte = 0xFF;

using Entry = std::pair<char32_t, unsigned char>;

// Evaluated at compile time to size the reverse table: 31 control pictures (0x00 is a blank), one
// for 0x7F and 127 high glyphs (0xFF is a blank) make 159.
constexpr std::size_t countNonAscii() {
  std::size_t n = 0;
  for (const char32_t g : kGlyphs) n += g >= 0x80 ? 1 : 0;
  return n;
}
// The extra entry is for U+00A0, which no byte has as its glyph; 159 + 1 = 160.
constexpr std::size_t kReverseSize = countNonAscii() + 1;
using ReverseTable = std::array<Entry, kReverseSize>;

// The non-ASCII glyphs with their bytes, sorted by code point, plus U+00A0 for 0xFF (the code
// page's no-break space, shown as a blank).
ReverseTable buildReverse() {
  ReverseTable table{};
  std::size_t n = 0;
  for (int b = 0; b < 256; ++b) {
    const char32_t g = kGlyphs[static_cast<std::size_t>(b)];
    // This test must match the one in countNonAscii(). If more glyphs passed here, the writes
    // would run past the table; if fewer did, zero entries would be left and sort to the front.
    if (g >= 0x80) table[n++] = {g, static_cast<unsigned char>(b)};
  }
  // The loop passes over 0xFF because its glyph is U+0020, so the typed no-break space needs an
  // entry of its own.
  table[n++] = {U'\u00A0', kNoBreakSpaceByte};
  // Pairs compare by code point first, which is the order that the binary search in byteFor()
  // relies on.
  std::sort(table.begin(), table.end());
  return table;
}

const ReverseTable& reverseTable() {
  // Built and sorted on the first call only; later lookups share the same table.
  static const ReverseTable table = buildReverse();
  return table;
}

}  // namespace

char32_t glyph(unsigned char byte) { return kGlyphs[byte]; }

std::optional<unsigned char> byteFor(char32_t ch) {
  if (ch < 0x80) {
    // Control characters and U+007F are refused although their bytes have glyphs. Those bytes are
    // reached through their pictures instead: U+263A gives 0x01.
    if (ch >= 0x20 && ch <= 0x7E) return static_cast<unsigned char>(ch);
    return std::nullopt;
  }
  const auto& table = reverseTable();
  const auto it = std::lower_bound(table.begin(), table.end(), ch,
                                   [](const Entry& e, char32_t c) { return e.first < c; });
  // lower_bound stops at the first entry not below ch, which may be a different character. U+00E9
  // is found and gives 0x82, but U+00C3 lands on U+00C4 and gives nothing.
  if (it == table.end() || it->first != ch) return std::nullopt;
  return it->second;
}

char asciiStandIn(unsigned char byte) {
  if (byte >= 0x20 && byte <= 0x7E) return static_cast<char>(byte);
  // Catches 0x00 and 0xFF, which would otherwise fall through to '?'.
  if (glyph(byte) == U' ') return ' ';
  // The shades 0xB0 to 0xB2 are outside this range and become '?'.
  if (byte >= 0xDB && byte <= 0xDF) return '#';  // full, half and side blocks
  if (byte == 0xCD) return '=';                  // double horizontal line
  return '?';
}

void appendUtf8(std::string& out, char32_t ch) {
  // Surrogates and values past U+10FFFF have no valid UTF-8 form, so the replacement character
  // U+FFFD is written in their place, as three bytes.
  if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) ch = 0xFFFD;
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    // The lead byte takes the bits above the low six: U+00E9 gives 0xC3, then 0xA9.
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    // U+2588 is split into 4, 6 and 6 bits and gives 0xE2 0x96 0x88.
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    // No glyph of the code page needs four bytes; this branch serves other characters, such as
    // typed ones that describe() names.
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

std::string toDisplay(std::string_view bytes, bool utf8) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (utf8) {
      // Control bytes come out as pictures too: 0x0A gives U+25D9, not a line break.
      appendUtf8(out, glyph(byte));
    } else {
      out += asciiStandIn(byte);
    }
  }
  return out;
}

}  // namespace quill::cp437
