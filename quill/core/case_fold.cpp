// The folded byte of each code page 437 byte, and typed text folded to those bytes.
#include "core/case_fold.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "model/cp437.h"

namespace quill::cli::fold {
namespace {

// Each character's folding and the folded byte of the class it matches, sorted by character.
using Reverse = std::vector<std::pair<char32_t, unsigned char>>;

struct Tables {
  std::array<unsigned char, 256> folded{};
  Reverse reverse;
};

Tables buildTables() {
  Tables t;
  std::array<char32_t, 256> folding{};
  for (int b = 0; b < 256; ++b) {
    folding[static_cast<std::size_t>(b)] = simpleFold(cp437::glyph(static_cast<unsigned char>(b)));
  }
  for (int b = 0; b < 256; ++b) {
    const char32_t f = folding[static_cast<std::size_t>(b)];
    int chosen = -1;
    if (f == U' ') {
      chosen = ' ';
    } else {
      // The member shown as the folding itself (the lower case), else the lowest member.
      for (int c = 0; c < 256 && chosen < 0; ++c) {
        if (cp437::glyph(static_cast<unsigned char>(c)) == f) chosen = c;
      }
      for (int c = 0; c < 256 && chosen < 0; ++c) {
        if (folding[static_cast<std::size_t>(c)] == f) chosen = c;
      }
    }
    t.folded[static_cast<std::size_t>(b)] = static_cast<unsigned char>(chosen);
    t.reverse.emplace_back(f, static_cast<unsigned char>(chosen));
  }
  std::sort(t.reverse.begin(), t.reverse.end());
  t.reverse.erase(std::unique(t.reverse.begin(), t.reverse.end()), t.reverse.end());
  return t;
}

const Tables& tables() {
  static const Tables t = buildTables();
  return t;
}

}  // namespace

const std::array<unsigned char, 256>& table() { return tables().folded; }

char32_t simpleFold(char32_t ch) {
  if (ch >= U'A' && ch <= U'Z') return ch + 0x20;
  if (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7) return ch + 0x20;     // Latin-1 capitals
  if (ch >= 0x391 && ch <= 0x3A9 && ch != 0x3A2) return ch + 0x20;  // Greek capitals
  switch (ch) {
    case 0xB5:
      return 0x3BC;  // micro sign: mu
    case 0x178:
      return 0xFF;  // Y with diaeresis
    case 0x17F:
      return U's';  // long s
    case 0x191:
      return 0x192;  // F with hook
    case 0x3C2:
      return 0x3C3;  // final sigma
    case 0x3D1:
      return 0x3B8;  // theta symbol
    case 0x3D5:
      return 0x3C6;  // phi symbol
    case 0x3D6:
      return 0x3C0;  // pi symbol
    case 0x3F4:
      return 0x3B8;  // capital theta symbol
    case 0x3F5:
      return 0x3B5;  // lunate epsilon
    case 0x1E9E:
      return 0xDF;  // capital sharp s
    case 0x2126:
      return 0x3C9;  // ohm sign
    case 0x212A:
      return U'k';  // kelvin sign
    case 0x212B:
      return 0xE5;  // angstrom sign
    default:
      return ch;
  }
}

void appendFoldedBytes(std::string& out, std::string_view bytes) {
  const auto& folded = table();
  const std::size_t at = out.size();
  out.resize(at + bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[at + i] = static_cast<char>(folded[static_cast<unsigned char>(bytes[i])]);
  }
}

std::optional<lossless::Refusal> appendFolded(std::string& out, std::string_view utf8) {
  const Reverse& reverse = tables().reverse;
  long long character = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    ++character;
    const std::optional<char32_t> ch = lossless::decodeUtf8(utf8, i);
    if (!ch) return lossless::Refusal{character, "it is not UTF-8"};
    const char32_t f = simpleFold(*ch);
    const auto found =
        std::lower_bound(reverse.begin(), reverse.end(), std::pair<char32_t, unsigned char>{f, 0});
    if (found != reverse.end() && found->first == f) {
      out += static_cast<char>(found->second);
    } else if (const auto b = lossless::toByte(*ch)) {
      out += static_cast<char>(byte(*b));
    } else {
      return lossless::Refusal{character,
                               lossless::codePoint(*ch) + " has no byte in code page 437"};
    }
  }
  return std::nullopt;
}

}  // namespace quill::cli::fold
