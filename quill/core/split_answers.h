// The ten answers of a record line whose bytes are held, found in one pass.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstddef>
#include <string_view>

#include "files/record_lines.h"

namespace quill::cli {

// All ten answers of a record line, its commas found 16 bytes at a time where the processor
// can (a call or a branch for each item costs more than its few bytes).
inline void splitAnswers(RecordLine& line) {
  const char* const begin = line.bytes.data();
  const std::size_t n = line.bytes.size();
  std::size_t start = 0;
  std::size_t k = 0;
  const auto item = [&](std::size_t comma) {
    if (k < kFieldCount) line.items[k] = std::string_view(begin + start, comma - start);
    ++k;
    start = comma + 1;
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i commas = _mm_set1_epi8(',');
  for (; i + 16 <= n; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i));
    for (auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, commas)));
         bits != 0; bits &= bits - 1) {
      item(i + static_cast<std::size_t>(std::countr_zero(bits)));
    }
  }
#endif
  for (; i < n; ++i) {
    if (begin[i] == ',') item(i);
  }
  item(n);
  for (; k < kFieldCount; ++k) line.items[k] = {};
}

}  // namespace quill::cli
