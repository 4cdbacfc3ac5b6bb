// FieldColumns: case folding of names, and the match of a column's name to a field.
#include "core/field_columns.h"

#include "core/failure.h"
#include "core/fields.h"
#include "core/lossless.h"
#include "model/cp437.h"

namespace quill::cli {
namespace {

// Unicode's simple case folding for the Latin, Greek and Cyrillic letters.
char32_t folded(char32_t ch) {
  // Capitals and small letters alternate in these blocks, but whether capitals are even or odd
  // changes between ranges, so parity counts from each range's own first letter: 0x0139 is a
  // capital, 0x013A its small form.
  const auto evenUpper = [&](char32_t first, char32_t last) {
    return ch >= first && ch <= last && (ch - first) % 2 == 0;
  };
  if (ch < 0x80) return ch >= 'A' && ch <= 'Z' ? ch + 32 : ch;
  // 0xD7 is the multiplication sign, which sits among the capitals but has no case.
  if (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7) return ch + 32;
  if (evenUpper(0x0100, 0x012E) || evenUpper(0x0132, 0x0136) || evenUpper(0x0139, 0x0147) ||
      evenUpper(0x014A, 0x0176) || evenUpper(0x0179, 0x017D) || evenUpper(0x1E00, 0x1E94) ||
      evenUpper(0x1EA0, 0x1EFE)) {
    return ch + 1;
  }
  if (ch == 0x0178) return 0xFF;
  if (ch == 0x1E9E) return 0xDF;
  if (ch >= 0x0391 && ch <= 0x03A9 && ch != 0x03A2) return ch + 32;
  if (ch >= 0x0410 && ch <= 0x042F) return ch + 32;
  if (ch >= 0x0400 && ch <= 0x040F) return ch + 80;
  return ch;
}

bool isBlank(char32_t ch) { return ch == ' ' || ch == '\t' || ch == 0xA0; }

}  // namespace

// Folds one character at a time into 32-bit units, trims blanks at both ends and encodes the rest
// again, so two names match when their results are equal bytes. A name of blanks only gives an
// empty string.
std::string foldedName(std::string_view utf8) {
  std::u32string text;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t at = i;
    if (const auto ch = lossless::decodeUtf8(utf8, i)) {
      text += folded(*ch);
    } else {
      // A byte of no character compares as itself, kept apart from every character.
      text += static_cast<char32_t>(0x110000 + static_cast<unsigned char>(utf8[at]));
      // Steps exactly one byte past the bad one, wherever the failed decode left i.
      i = at + 1;
    }
  }
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  std::string out;
  for (std::size_t i = begin; i < end; ++i) {
    if (text[i] >= 0x110000) {
      out += static_cast<char>(text[i] - 0x110000);
    } else {
      cp437::appendUtf8(out, text[i]);
    }
  }
  return out;
}

FieldColumns::FieldColumns(const FieldNames& names)
    : header_(headerNames(names)), keys_(jsonKeys(names)) {
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    foldedHeader_[i] = foldedName(header_[i]);
    foldedKeys_[i] = foldedName(keys_[i]);
  }
}

// A blank name fits only the field at its own position, and only if that field's header is blank
// too. Other names gather every field whose header or key folds alike, then narrow the list; if
// several remain, field is left unset and candidates holds them.
FieldColumns::Match FieldColumns::match(std::string_view name, std::size_t position) const {
  Match m;
  const std::string folded = foldedName(name);
  if (folded.empty()) {
    if (position < kFieldCount && foldedHeader_[position].empty()) m.field = position;
    return m;
  }
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    if (foldedHeader_[i] == folded || foldedKeys_[i] == folded) m.candidates.push_back(i);
  }
  const auto narrow = [&](auto keep) {
    std::vector<std::size_t> kept;
    for (const std::size_t i : m.candidates) {
      if (keep(i)) kept.push_back(i);
    }
    // A test that no candidate passes is ignored, so narrowing never empties the list.
    if (!kept.empty()) m.candidates = kept;
  };
  // Exact spelling goes before position, so a column moved elsewhere still finds the field spelled
  // just like it.
  narrow([&](std::size_t i) { return header_[i] == name || keys_[i] == name; });
  narrow([&](std::size_t i) { return i == position; });
  if (m.candidates.size() == 1) m.field = m.candidates.front();
  return m;
}

// Each cell must fold to the header at its own place. A shorter row can pass, but one with no
// cells or only blank ones cannot, as it names nothing.
bool FieldColumns::isHeader(const std::vector<std::string>& row) const {
  if (row.size() > kFieldCount) return false;
  bool named = false;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const std::string folded = foldedName(row[i]);
    if (folded != foldedHeader_[i]) return false;
    named = named || !folded.empty();
  }
  return named;
}

std::string FieldColumns::listed(bool keys) const {
  std::string out;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    if (i > 0) out += '|';
    out += shownName(keys ? keys_[i] : header_[i]);
  }
  return out;
}

std::string shownInputName(const std::string& name) {
  constexpr std::size_t kMostShown = 60;
  std::size_t cut = 0;
  std::size_t characters = 0;
  while (cut < name.size() && characters < kMostShown) {
    // Takes the continuation bytes (10xxxxxx) along with their lead byte, so the cut never splits
    // a character.
    ++cut;
    while (cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) ++cut;
    ++characters;
  }
  if (cut >= name.size()) return shownName(name);
  return shownName(name.substr(0, cut)) + "...";
}

}  // namespace quill::cli
