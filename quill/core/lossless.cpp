// The lossless code page 437 table: 256 characters out; in, the screens' reverse table with
// U+0000 for byte 0x00, and a UTF-8 decoder.
#include "core/lossless.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "model/cp437.h"

namespace quill::lossless {
namespace {

// Converts between code page 437 bytes and UTF-8. Going out, text is copied from a table of all
// 256 bytes that tables() builds on first use; coming in, appendBytes decodes a character with
// decodeUtf8 and finds its byte with toByte. The exceptions made in buildTables and in toByte have
// to agree, or bytes would not survive a round trip.
struct Tables {
  // The UTF-8 of each byte's character, at most three bytes, and its length.
  std::array<std::array<char, 4>, 256> utf8{};
};

Tables buildTables() {
  Tables t;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    char32_t ch = cp437::glyph(byte);
    if (b == 0x00) ch = U'\0';
    if (b == 0xFF) ch = U'\u00A0';
    std::string s;
    cp437::appendUtf8(s, ch);
    // The fourth place holds the length, so a character of four UTF-8 bytes would overwrite it.
    // 0xFF is stored as C2 A0 with length 2; 0x00 has length 1, which a search for a terminating
    // zero would miss.
    t.utf8[byte][3] = static_cast<char>(s.size());
    std::copy(s.begin(), s.end(), t.utf8[byte].begin());
  }
  return t;
}

const Tables& tables() {
  static const Tables t = buildTables();
  return t;
}

}  // namespace

std::string codePoint(char32_t ch) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(ch));
  return text;
}

std::optional<unsigned char> toByte(char32_t ch) {
  // The screens show 0x00 as a blank; here it is U+0000. Every other character maps as typed.
  if (ch == U'\0') return 0x00;
  return cp437::byteFor(ch);
}

std::string_view utf8Of(unsigned char byte) {
  const auto& utf8 = tables().utf8[byte];
  return {utf8.data(), static_cast<std::size_t>(utf8[3])};
}

void appendUtf8(std::string& out, std::string_view bytes) {
  const auto& utf8 = tables().utf8;
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    // A run of printable ASCII, which is itself, appended at once.
    std::size_t j = i;
    while (j < n && static_cast<unsigned char>(bytes[j] - 0x20) < 0x5F) ++j;
    out.append(bytes.data() + i, j - i);
    if (j == n) break;
    const auto byte = static_cast<unsigned char>(bytes[j]);
    out.append(utf8[byte].data(), static_cast<std::size_t>(utf8[byte][3]));
    i = j + 1;
  }
}

std::string toUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  appendUtf8(out, bytes);
  return out;
}

// `at` must be inside `utf8`, as the lead byte is read without a check. It stays where it was when
// nothing is returned.
std::optional<char32_t> decodeUtf8(std::string_view utf8, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(utf8[at]);
  char32_t ch = 0;
  std::size_t length = 0;
  // The smallest code point that needs this many bytes: C0 80 decodes to 0, below 0x80, and is
  // refused as overlong.
  char32_t least = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  if ((lead & 0xE0) == 0xC0) {
    ch = lead & 0x1F;
    length = 2;
    least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    ch = lead & 0x0F;
    length = 3;
    least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    ch = lead & 0x07;
    length = 4;
    least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (at + length > utf8.size()) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(utf8[at + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    ch = (ch << 6) | (next & 0x3F);
  }
  if (ch < least || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return std::nullopt;
  at += length;
  return ch;
}

// On a refusal `out` keeps the bytes of the characters before it, so a caller that goes on must
// drop them itself.
std::optional<Refusal> appendBytes(std::string& out, std::string_view utf8) {
  long long character = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    ++character;
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead >= 0x20 && lead < 0x7F) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    const auto ch = decodeUtf8(utf8, i);
    if (!ch) return Refusal{character, "it is not UTF-8", true};
    const auto byte = toByte(*ch);
    if (!byte) return Refusal{character, codePoint(*ch) + " has no byte in code page 437"};
    out += static_cast<char>(*byte);
  }
  return std::nullopt;
}

}  // namespace quill::lossless
