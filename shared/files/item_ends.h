// Finding the bytes that end an item (comma and LF) 64 bytes at a time, as a bitmask: with SSE2
// where the machine has it, else eight bytes to a word (portable; QUILL_PORTABLE_SCAN forces it).
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(QUILL_PORTABLE_SCAN)
#include <emmintrin.h>
#define QUILL_SCAN_SSE2 1
#endif

namespace quill {

// The bytes of one block; a buffer scanned with itemEndBits holds this many bytes past its end.
inline constexpr std::size_t kItemBlock = 64;

namespace detail {

// The high bit of each byte of `w` that is zero, and no other bit.
inline uint64_t zeroBytes(uint64_t w) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  return ~(((w & kLow7) + kLow7) | w | kLow7);
}

// Bit i set for each byte i of the eight at p that is a comma or LF.
inline uint64_t itemEndByte8(const char* p) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  const uint64_t high = zeroBytes(w ^ (kOnes * ',')) | zeroBytes(w ^ (kOnes * '\n'));
  // Gathers the eight high bits into the top byte, byte i's bit as bit 56 + i.
  return ((high >> 7) * 0x0102040810204080ULL) >> 56;
}

}  // namespace detail

// One bit for each comma or LF among the 64 bytes at p, bit 0 for p[0].
inline uint64_t itemEndBits(const char* p) {
#if defined(QUILL_SCAN_SSE2)
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i lf = _mm_set1_epi8('\n');
  const auto bitsAt = [&](int k) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, comma), _mm_cmpeq_epi8(bytes, lf));
    return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << (16 * k);
  };
  return bitsAt(0) | bitsAt(1) | bitsAt(2) | bitsAt(3);
#else
  uint64_t bits = 0;
  for (int k = 0; k < 8; ++k) bits |= detail::itemEndByte8(p + 8 * k) << (8 * k);
  return bits;
#endif
}

// The item end bits of the block at `base`, without those of bytes at or past `stop`.
inline uint64_t itemEndBits(const char* base, const char* stop) {
  uint64_t bits = itemEndBits(base);
  const auto left = static_cast<std::size_t>(stop - base);
  if (left < kItemBlock) bits &= (uint64_t{1} << left) - 1;
  return bits;
}

// The name of the scan this build uses, for benchmarks.
inline const char* itemScanKind() {
#if defined(QUILL_SCAN_SSE2)
  return "SSE2";
#else
  return "portable";
#endif
}

}  // namespace quill
