// Substitutes: composing the Latin letters' marks, the spellings of the common letters and
// symbols that code page 437 lacks, and the replacement of what has none.
#include "core/substitutes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/latin_table.h"

namespace quill::cli {
namespace {

struct Spelling {
  char32_t ch;
  const char* text;  // ASCII
};

// Sorted by character. The letters with a mark are not here: they lose the mark.
// clang-format off
constexpr Spelling kSpellings[] = {
    {0x00A6, "|"}, {0x00A8, "\""}, {0x00A9, "(C)"}, {0x00AD, ""}, {0x00AE, "(R)"},
    {0x00AF, "-"}, {0x00B3, "3"}, {0x00B4, "'"}, {0x00B9, "1"}, {0x00BE, "3/4"},
    {0x00D0, "D"}, {0x00D7, "x"}, {0x00D8, "O"}, {0x00DE, "TH"},
    {0x00F0, "d"}, {0x00F8, "o"}, {0x00FE, "th"}, {0x0110, "D"}, {0x0111, "d"},
    {0x0126, "H"}, {0x0127, "h"}, {0x0131, "i"}, {0x0132, "IJ"}, {0x0133, "ij"},
    {0x0138, "k"}, {0x013F, "L"}, {0x0140, "l"}, {0x0141, "L"}, {0x0142, "l"},
    {0x0149, "'n"}, {0x014A, "N"}, {0x014B, "n"}, {0x0152, "OE"}, {0x0153, "oe"},
    {0x0166, "T"}, {0x0167, "t"}, {0x017F, "s"}, {0x0180, "b"}, {0x0181, "B"},
    {0x0187, "C"}, {0x0188, "c"}, {0x0189, "D"}, {0x018A, "D"}, {0x0191, "F"},
    {0x0197, "I"}, {0x0198, "K"}, {0x0199, "k"}, {0x019A, "l"}, {0x019D, "N"},
    {0x019E, "n"}, {0x01A4, "P"}, {0x01A5, "p"}, {0x01AB, "t"}, {0x01AC, "T"},
    {0x01AD, "t"}, {0x01AE, "T"}, {0x01B3, "Y"}, {0x01B4, "y"}, {0x01B5, "Z"},
    {0x01B6, "z"}, {0x01C4, "DZ"}, {0x01C5, "Dz"}, {0x01C6, "dz"}, {0x01C7, "LJ"},
    {0x01C8, "Lj"}, {0x01C9, "lj"}, {0x01CA, "NJ"}, {0x01CB, "Nj"}, {0x01CC, "nj"},
    {0x01E4, "G"}, {0x01E5, "g"}, {0x01F1, "DZ"}, {0x01F2, "Dz"}, {0x01F3, "dz"},
    {0x0237, "j"}, {0x023A, "A"}, {0x023B, "C"}, {0x023C, "c"}, {0x023D, "L"},
    {0x023E, "T"}, {0x0243, "B"}, {0x0244, "U"}, {0x0246, "E"}, {0x0247, "e"},
    {0x0248, "J"}, {0x0249, "j"}, {0x024C, "R"}, {0x024D, "r"}, {0x024E, "Y"},
    {0x024F, "y"}, {0x02B9, "'"}, {0x02BA, "\""}, {0x02BB, "'"}, {0x02BC, "'"},
    {0x02C6, "^"}, {0x02C8, "'"}, {0x02DC, "~"}, {0x1E9E, "SS"}, {0x2010, "-"},
    {0x2011, "-"}, {0x2012, "-"}, {0x2013, "-"}, {0x2014, "-"}, {0x2015, "-"},
    {0x2016, "||"}, {0x2018, "'"}, {0x2019, "'"}, {0x201A, "'"}, {0x201B, "'"},
    {0x201C, "\""}, {0x201D, "\""}, {0x201E, "\""}, {0x201F, "\""}, {0x2020, "+"},
    {0x2021, "+"}, {0x2024, "."}, {0x2025, ".."}, {0x2026, "..."}, {0x2030, "o/oo"},
    {0x2032, "'"}, {0x2033, "\""}, {0x2039, "<"}, {0x203A, ">"}, {0x2044, "/"},
    {0x2070, "0"}, {0x2074, "4"}, {0x2075, "5"}, {0x2076, "6"}, {0x2077, "7"},
    {0x2078, "8"}, {0x2079, "9"}, {0x20AC, "EUR"}, {0x2116, "No"}, {0x2122, "TM"},
    {0x2153, "1/3"}, {0x2154, "2/3"}, {0x215B, "1/8"}, {0x215C, "3/8"}, {0x215D, "5/8"},
    {0x215E, "7/8"}, {0x2212, "-"}, {0x2215, "/"}, {0x2217, "*"}, {0x2260, "=/="},
    {0x2713, "v"}, {0x2714, "v"}, {0x2717, "x"}, {0x2718, "x"}, {0xFB00, "ff"},
    {0xFB01, "fi"}, {0xFB02, "fl"}, {0xFB03, "ffi"}, {0xFB04, "ffl"}, {0xFB05, "st"},
    {0xFB06, "st"},
};
// clang-format on

bool isBlank(char32_t ch) {
  return ch == '\t' || ch == '\n' || ch == 0x0B || ch == 0x0C || ch == 0x85 ||
         (ch >= 0x2000 && ch <= 0x200A) || ch == 0x2028 || ch == 0x2029 || ch == 0x202F ||
         ch == 0x205F || ch == 0x3000;
}

// A combining mark, or a character of no width that only joins or marks the text.
bool showsNothing(char32_t ch) {
  return (ch >= 0x0300 && ch <= 0x036F) || (ch >= 0x1AB0 && ch <= 0x1AFF) ||
         (ch >= 0x1DC0 && ch <= 0x1DFF) || (ch >= 0x20D0 && ch <= 0x20FF) ||
         (ch >= 0xFE00 && ch <= 0xFE0F) || (ch >= 0xFE20 && ch <= 0xFE2F) ||
         (ch >= 0x200B && ch <= 0x200F) || (ch >= 0x2060 && ch <= 0x2064) || ch == 0xFEFF;
}

const latin::Decomposition* decompositionOf(char32_t ch) {
  const auto* begin = latin::kDecompositions;
  const auto* end = begin + latin::kDecompositionCount;
  const auto* it = std::lower_bound(
      begin, end, ch, [](const latin::Decomposition& d, char32_t c) { return d.composed < c; });
  return it != end && it->composed == ch ? it : nullptr;
}

// The composition of a letter and a mark, or 0.
char32_t composition(char32_t base, char32_t mark) {
  // The table by letter and mark; the marks are all below U+0400, so both fit a 64-bit key.
  static const std::vector<std::pair<std::uint64_t, char32_t>> byPair = [] {
    std::vector<std::pair<std::uint64_t, char32_t>> pairs;
    for (std::size_t i = 0; i < latin::kDecompositionCount; ++i) {
      const auto& d = latin::kDecompositions[i];
      pairs.emplace_back((std::uint64_t{d.base} << 32) | d.mark, d.composed);
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
  }();
  const std::uint64_t key = (std::uint64_t{base} << 32) | mark;
  const auto it = std::lower_bound(byPair.begin(), byPair.end(), std::make_pair(key, char32_t{0}));
  return it != byPair.end() && it->first == key ? it->second : 0;
}

void appendCharacter(std::string& out, char32_t ch) {
  if (const auto byte = lossless::toByte(ch)) out += static_cast<char>(*byte);
}

// The character NFC writes in place of `ch`: itself, or the one a singleton maps it to.
char32_t singletonTarget(char32_t ch) {
  if (ch < 0x80) return ch;
  const auto* begin = latin::kSingletons;
  const auto* end = begin + latin::kSingletonCount;
  const auto* it = std::lower_bound(
      begin, end, ch, [](const latin::Singleton& s, char32_t c) { return s.from < c; });
  return it != end && it->from == ch ? it->to : ch;
}

// Appends `ch` decomposed: a composed Latin letter as its letter and marks.
void appendDecomposed(std::u32string& out, char32_t ch) {
  const auto* d = ch < 0xC0 ? nullptr : decompositionOf(ch);
  if (!d) {
    out += ch;
    return;
  }
  appendDecomposed(out, d->base);
  out += d->mark;
}

}  // namespace

void composeLatin(std::u32string& text) {
  // Canonical decomposition: the singletons mapped, the composed letters taken apart.
  std::u32string decomposed;
  decomposed.reserve(text.size() + 4);
  for (const char32_t ch : text) appendDecomposed(decomposed, singletonTarget(ch));
  text = std::move(decomposed);
  // Canonical ordering: each run of marks stably sorted by combining class.
  for (std::size_t i = 0; i < text.size();) {
    if (latin::combiningClass(text[i]) == 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && latin::combiningClass(text[end]) != 0) ++end;
    std::stable_sort(text.begin() + static_cast<std::ptrdiff_t>(i),
                     text.begin() + static_cast<std::ptrdiff_t>(end), [](char32_t a, char32_t b) {
                       return latin::combiningClass(a) < latin::combiningClass(b);
                     });
    i = end;
  }
  // Canonical composition: a mark joins the last letter unless a mark of its class or a letter
  // stands between them.
  if (text.empty()) return;
  std::u32string out;
  out.reserve(text.size());
  out += text[0];
  std::size_t starter = 0;
  int lastClass = latin::combiningClass(text[0]) == 0 ? 0 : 256;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char32_t ch = text[i];
    const int cls = latin::combiningClass(ch);
    const char32_t composed = lastClass == 256 ? 0 : composition(out[starter], ch);
    if (composed != 0 && cls != 0 && (lastClass < cls || lastClass == 0)) {
      out[starter] = composed;
      continue;
    }
    if (cls == 0) {
      starter = out.size();
    }
    lastClass = cls == 0 ? 0 : cls;
    out += ch;
  }
  text = std::move(out);
}

bool appendSpelling(std::string& out, char32_t ch, char32_t next) {
  if (ch == '\r') {
    if (next != '\n') out += ' ';
    return true;
  }
  if (isBlank(ch)) {
    out += ' ';
    return true;
  }
  if (showsNothing(ch)) return true;
  // A letter with a mark the table lacks loses its marks, the last first, until it is one the
  // table has: `ǖ` is `ü`, `ệ` is `e`.
  char32_t letter = ch;
  while (!lossless::toByte(letter)) {
    const auto* d = decompositionOf(letter);
    if (!d) break;
    letter = d->base;
  }
  if (lossless::toByte(letter)) {
    appendCharacter(out, letter);
    return true;
  }
  const auto* end = std::end(kSpellings);
  const auto* it = std::lower_bound(std::begin(kSpellings), end, letter,
                                    [](const Spelling& s, char32_t c) { return s.ch < c; });
  if (it != end && it->ch == letter) {
    out += it->text;
    return true;
  }
  if (letter >= 0xFF01 && letter <= 0xFF5E) {  // the full-width forms of ASCII
    out += static_cast<char>(letter - 0xFEE0);
    return true;
  }
  return false;
}

std::optional<lossless::Refusal> appendSubstituted(std::string& out, std::string_view utf8,
                                                   const Substitutes& substitutes,
                                                   long long& replaced) {
  std::u32string text;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto ch = lossless::decodeUtf8(utf8, i);
    if (!ch) {
      return lossless::Refusal{static_cast<long long>(text.size()) + 1, "it is not UTF-8", true};
    }
    text += *ch;
  }
  composeLatin(text);
  long long lacking = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t ch = text[i];
    if (const auto byte = lossless::toByte(ch)) {
      out += static_cast<char>(*byte);
      continue;
    }
    if (!substitutes.any()) {
      return lossless::Refusal{static_cast<long long>(i) + 1,
                               lossless::codePoint(ch) + " has no byte in code page 437"};
    }
    ++lacking;
    const char32_t next = i + 1 < text.size() ? text[i + 1] : 0;
    if (substitutes.translit && appendSpelling(out, ch, next)) continue;
    out += substitutes.replacement.value_or("?");
  }
  replaced += lacking;
  return std::nullopt;
}

}  // namespace quill::cli
