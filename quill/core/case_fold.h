// Matching text ignoring case: Unicode simple case folding on the characters that the screens
// show for code page 437 bytes. Each byte has a folded byte, the one of its class (bytes whose
// shown characters fold to the same character): 'A' and 'a', 'É' and 'é', 'Σ' and 'σ', and the
// three bytes shown as a blank (0x00, the space, 0xFF). Comparing folded bytes compares the shown
// characters ignoring case.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/lossless.h"

namespace quill::cli::fold {

// The folded byte of each byte: for a class with a lower-case member in the code page, that
// member (the space for the blanks), else the class's lowest byte.
const std::array<unsigned char, 256>& table();

inline unsigned char byte(unsigned char b) { return table()[b]; }

// The simple case folding of a character, as Unicode's CaseFolding.txt gives it (status C and
// S) for every character that folds to the folding of a code page 437 glyph; any other
// character is its own folding.
char32_t simpleFold(char32_t ch);

// Typed UTF-8 as folded bytes, appended to `out`: each character goes to the class of the
// shown characters it folds with ('γ' finds 'Γ', 'ſ' finds 's'), or to the byte the lossless
// table gives it (U+0000, U+00A0). Returns the first character that no byte matches in any case,
// or malformed UTF-8.
std::optional<lossless::Refusal> appendFolded(std::string& out, std::string_view utf8);

// Appends the folded bytes of `bytes`.
void appendFoldedBytes(std::string& out, std::string_view bytes);

}  // namespace quill::cli::fold
