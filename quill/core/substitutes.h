// What import puts in place of a character that the lossless table lacks: its nearest code page
// 437 spelling (--translit), a fixed replacement (--replace), or both, the spelling first.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/lossless.h"

namespace quill::cli {

struct Substitutes {
  bool translit = false;
  // The bytes of the replacement, which may be empty; without one, a character with no spelling
  // becomes '?'.
  std::optional<std::string> replacement;
  bool any() const { return translit || replacement.has_value(); }
};

// Appends the bytes of `utf8` to `out`, composed first as Unicode's NFC composes it (its
// singletons mapped, the marks of its Latin letters composed), and every character still
// missing from the table then replaced as `substitutes` say; adds to `replaced` the number of
// characters replaced. Returns the refusal for a malformed sequence, or with no substitutes for
// the first character still missing (its place counted in the composed text).
std::optional<lossless::Refusal> appendSubstituted(std::string& out, std::string_view utf8,
                                                   const Substitutes& substitutes,
                                                   long long& replaced);

// The code page 437 spelling of a character the table lacks, appended: `Ł` is "L", `®` "(R)",
// `ő` "o" (its letter without the mark), a blank of any width " ", a combining mark or a
// character of no width nothing. False when it has none. `next` is the character after it (a
// CR before a LF becomes nothing, the LF a blank).
bool appendSpelling(std::string& out, char32_t ch, char32_t next);

// NFC: the singletons mapped (U+212B ANGSTROM SIGN is `Å`), then canonical decomposition,
// ordering and composition for the marks U+0300 to U+036F of the Latin letters: `e` and U+0301
// become `é`.
void composeLatin(std::u32string& text);

}  // namespace quill::cli
