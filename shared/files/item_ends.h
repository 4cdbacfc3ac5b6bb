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

// The high bit of each zero byte of `w`, and perhaps of bytes above a zero byte (never of a byte
// when no byte below or at it is zero).
inline uint64_t someZeroBytes(uint64_t w) {
  return (w - 0x0101010101010101ULL) & ~w & 0x8080808080808080ULL;
}

inline uint64_t load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  return w;
}

// Gathers the high bits of the eight bytes into eight bits, byte i's as bit i.
inline uint64_t gatherHighBits(uint64_t high) {
  return ((high >> 7) * 0x0102040810204080ULL) >> 56;
}

constexpr uint64_t kOnes = 0x0101010101010101ULL;

// Bit i set for each byte i of the eight at p that is a comma or LF.
inline uint64_t itemEndByte8(const char* p) {
  const uint64_t w = load8(p);
  return gatherHighBits(zeroBytes(w ^ (kOnes * ',')) | zeroBytes(w ^ (kOnes * '\n')));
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

// The commas and the LFs among the 64 bytes at p, apart, bit 0 for p[0].
inline void separatorBits(const char* p, uint64_t& commas, uint64_t& lfs) {
#if defined(QUILL_SCAN_SSE2)
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i lf = _mm_set1_epi8('\n');
  const auto bitsOf = [](__m128i hits, int k) {
    return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << (16 * k);
  };
  const auto load = [p](int k) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
  };
  const __m128i b0 = load(0), b1 = load(1), b2 = load(2), b3 = load(3);
  commas = bitsOf(_mm_cmpeq_epi8(b0, comma), 0) | bitsOf(_mm_cmpeq_epi8(b1, comma), 1) |
           bitsOf(_mm_cmpeq_epi8(b2, comma), 2) | bitsOf(_mm_cmpeq_epi8(b3, comma), 3);
  lfs = bitsOf(_mm_cmpeq_epi8(b0, lf), 0) | bitsOf(_mm_cmpeq_epi8(b1, lf), 1) |
        bitsOf(_mm_cmpeq_epi8(b2, lf), 2) | bitsOf(_mm_cmpeq_epi8(b3, lf), 3);
#else
  commas = 0;
  lfs = 0;
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) {
    const uint64_t w = detail::load8(p + 8 * k);
    commas |= detail::gatherHighBits(detail::zeroBytes(w ^ (detail::kOnes * ','))) << (8 * k);
    // A line end is in one word of eight or so: gathered only where there is one.
    const uint64_t lf = detail::zeroBytes(w ^ (detail::kOnes * '\n'));
    if (lf != 0) lfs |= detail::gatherHighBits(lf) << (8 * k);
  }
#endif
}

// One bit for each byte among the 64 at p that is c, bit 0 for p[0].
inline uint64_t byteBits(const char* p, char c) {
#if defined(QUILL_SCAN_SSE2)
  const __m128i wanted = _mm_set1_epi8(c);
  uint64_t bits = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    bits |= static_cast<uint64_t>(
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))))
            << (16 * k);
  }
  return bits;
#else
  uint64_t bits = 0;
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) {
    const uint64_t hits = detail::zeroBytes(detail::load8(p + 8 * k) ^
                                            (detail::kOnes * static_cast<unsigned char>(c)));
    if (hits != 0) bits |= detail::gatherHighBits(hits) << (8 * k);
  }
  return bits;
#endif
}

// Bit i set where p[i] is a and p[i + 1] is b, among the 64 bytes at p (65 bytes are read).
inline uint64_t pairBits(const char* p, char a, char b) {
#if defined(QUILL_SCAN_SSE2)
  const __m128i first = _mm_set1_epi8(a);
  const __m128i second = _mm_set1_epi8(b);
  uint64_t bits = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 1));
    const __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(here, first), _mm_cmpeq_epi8(next, second));
    bits |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << (16 * k);
  }
  return bits;
#else
  const uint64_t firsts = detail::kOnes * static_cast<unsigned char>(a);
  const uint64_t seconds = detail::kOnes * static_cast<unsigned char>(b);
  uint64_t bits = 0;
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) {
    const uint64_t here = detail::load8(p + 8 * k) ^ firsts;
    const uint64_t next = detail::load8(p + 8 * k + 1) ^ seconds;
    // A quick test first, which may take a byte above a zero byte for a zero one too.
    if ((detail::someZeroBytes(here) & detail::someZeroBytes(next)) == 0) continue;
    const uint64_t hits = detail::zeroBytes(here) & detail::zeroBytes(next);
    if (hits != 0) bits |= detail::gatherHighBits(hits) << (8 * k);
  }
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
