// The Unicode data that composing and spelling the Latin letters needs: each letter that is a
// letter and one combining mark, the characters NFC writes as another, and the combining classes
// of the marks U+0300 to U+036F.
// latin_table.cpp is made by make_latin_table.py.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quill::cli::latin {

struct Decomposition {
  char32_t composed;
  char32_t base;  // a letter, sometimes itself composed
  char32_t mark;
};

// Sorted by the composed letter.
extern const Decomposition kDecompositions[];
extern const std::size_t kDecompositionCount;

// A character that NFC writes as another one: OHM SIGN as GREEK CAPITAL LETTER OMEGA.
struct Singleton {
  char32_t from;
  char32_t to;
};

// Sorted by `from`.
extern const Singleton kSingletons[];
extern const std::size_t kSingletonCount;

// The canonical combining class of a character: 0 for every character but the marks U+0300 to
// U+036F (most of them 230, above the letter).
int combiningClass(char32_t ch);

}  // namespace quill::cli::latin
