// The block scan's three variants and the one dispatch between them. The portable and SSE2
// variants share their loops through a small trait; the AVX2 one is compiled for that target
// alone and taken only when the processor reports it.
#include "files/block_scan.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Stands for both SSE2 and AVX2 code being compiled in; whether AVX2 may run is still asked at run
// time.
#define QUILL_SCAN_X86 1
#endif

namespace quill {
namespace {

// Eight bytes to a word: the high bit of each byte that is zero, gathered into eight bits.
struct Portable {
  // Times a byte value, this puts that value in all eight bytes of a word; it is also the one that
  // someZeroBytes takes from each byte.
  static constexpr uint64_t kOnes = 0x0101010101010101ULL;

  // The high bit of each byte of `w` that is zero, and no other bit.
  static uint64_t zeroBytes(uint64_t w) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    // Adding 0x7F to a byte's low seven bits sets its high bit unless they are all zero, and
    // cannot carry into the next byte, as the most is 0xFE. So 0x00 gives 0x7F, whose complement
    // is 0x80, while 0x01 gives 0x80, which with 0x7F is 0xFF and leaves 0.
    return ~(((w & kLow7) + kLow7) | w | kLow7);
  }
  // The high bit of each zero byte of `w`, and perhaps of bytes above a zero byte (never of a
  // byte when no byte below or at it is zero).
  static uint64_t someZeroBytes(uint64_t w) { return (w - kOnes) & ~w & 0x8080808080808080ULL; }
  static uint64_t load8(const char* p) {
    uint64_t w;
    // memcpy because `p` may have any alignment.
    std::memcpy(&w, p, sizeof w);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    // Puts the first byte in memory lowest in the word, as the bit order of the masks and the
    // carries of someZeroBytes expect.
    w = __builtin_bswap64(w);
#endif
    return w;
  }
  // The high bits of the eight bytes as eight bits, byte i's as bit i.
  static uint64_t gather(uint64_t high) { return ((high >> 7) * 0x0102040810204080ULL) >> 56; }
  // The cast keeps a char above 0x7F from being sign-extended before the multiplication. A word
  // XORed with the result is zero in just the bytes that equal `c`.
  static uint64_t spread(char c) { return kOnes * static_cast<unsigned char>(c); }

  static uint64_t itemEnds(const char* p) {
    uint64_t bits = 0;
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
      const uint64_t w = load8(p + 8 * k);
      // Word k fills bits 8k to 8k + 7: a comma at p[19] is byte 3 of word 2, so bit 19. The exact
      // zeroBytes is needed, since gather would turn a falsely marked byte into an item end.
      bits |= gather(zeroBytes(w ^ spread(',')) | zeroBytes(w ^ spread('\n'))) << (8 * k);
    }
    return bits;
  }
  static void separators(const char* p, uint64_t& commas, uint64_t& lfs) {
    commas = 0;
    lfs = 0;
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
      const uint64_t w = load8(p + 8 * k);
      commas |= gather(zeroBytes(w ^ spread(','))) << (8 * k);
      // A line end is in one word of eight or so: gathered only where there is one.
      const uint64_t lf = zeroBytes(w ^ spread('\n'));
      if (lf != 0) lfs |= gather(lf) << (8 * k);
    }
  }
  static uint64_t bytes(const char* p, char c) {
    uint64_t bits = 0;
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
      const uint64_t hits = zeroBytes(load8(p + 8 * k) ^ spread(c));
      if (hits != 0) bits |= gather(hits) << (8 * k);
    }
    return bits;
  }
  static uint64_t pairs(const char* p, char a, char b) {
    uint64_t bits = 0;
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
      const uint64_t here = load8(p + 8 * k) ^ spread(a);
      // Byte i of this word is the byte after byte i of `here`, so a pair across two words is
      // found without a special case. For the last word the load ends at p[64].
      const uint64_t next = load8(p + 8 * k + 1) ^ spread(b);
      // A quick test first, which may take a byte above a zero byte for a zero one too.
      if ((someZeroBytes(here) & someZeroBytes(next)) == 0) continue;
      // The quick test misses no zero byte, so skipping on it loses nothing, but a 0x01 just above
      // a zero byte is marked as well. The exact test settles the words that pass.
      const uint64_t hits = zeroBytes(here) & zeroBytes(next);
      if (hits != 0) bits |= gather(hits) << (8 * k);
    }
    return bits;
  }
  // As pairs, each byte taken with bit 0x20 set (as `a` and `b` are).
  static uint64_t blindPairs(const char* p, char a, char b) {
    // Setting 0x20 makes 'A' (0x41) into 'a' (0x61), but it changes other bytes too: 0x10 becomes
    // '0' (0x30). A set bit therefore marks a possible start and does not prove that the letters
    // stand there. An `a` or `b` without 0x20 would never match.
    const uint64_t caseBits = spread(0x20);
    uint64_t bits = 0;
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
      const uint64_t here = (load8(p + 8 * k) | caseBits) ^ spread(a);
      const uint64_t next = (load8(p + 8 * k + 1) | caseBits) ^ spread(b);
      if ((someZeroBytes(here) & someZeroBytes(next)) == 0) continue;
      const uint64_t hits = zeroBytes(here) & zeroBytes(next);
      if (hits != 0) bits |= gather(hits) << (8 * k);
    }
    return bits;
  }
};

#if defined(QUILL_SCAN_X86)

// Sixteen bytes at a time; SSE2 is in every x86-64 processor.
struct Sse2 {
  // The k-th sixteen bytes of the block, k from 0 to 3, at any alignment.
  static __m128i load(const char* p, int k) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
  }
  static uint64_t bitsOf(__m128i hits, int k) {
    // Widened to 64 bits before the shift, which is up to 48 and would be undefined on a 32-bit
    // value.
    return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << (16 * k);
  }
  static uint64_t itemEnds(const char* p) {
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i lf = _mm_set1_epi8('\n');
    uint64_t bits = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i b = load(p, k);
      bits |= bitsOf(_mm_or_si128(_mm_cmpeq_epi8(b, comma), _mm_cmpeq_epi8(b, lf)), k);
    }
    return bits;
  }
  static void separators(const char* p, uint64_t& commas, uint64_t& lfs) {
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i lf = _mm_set1_epi8('\n');
    commas = 0;
    lfs = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i b = load(p, k);
      commas |= bitsOf(_mm_cmpeq_epi8(b, comma), k);
      lfs |= bitsOf(_mm_cmpeq_epi8(b, lf), k);
    }
  }
  static uint64_t bytes(const char* p, char c) {
    const __m128i wanted = _mm_set1_epi8(c);
    uint64_t bits = 0;
    for (int k = 0; k < 4; ++k) bits |= bitsOf(_mm_cmpeq_epi8(load(p, k), wanted), k);
    return bits;
  }
  static uint64_t pairs(const char* p, char a, char b) {
    const __m128i first = _mm_set1_epi8(a);
    const __m128i second = _mm_set1_epi8(b);
    uint64_t bits = 0;
    for (int k = 0; k < 4; ++k) {
      // The neighbours of the bytes in load(p, k); for k = 3 these are p[49] to p[64], one past
      // the block.
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 1));
      bits |=
          bitsOf(_mm_and_si128(_mm_cmpeq_epi8(load(p, k), first), _mm_cmpeq_epi8(next, second)), k);
    }
    return bits;
  }
  static uint64_t blindPairs(const char* p, char a, char b) {
    const __m128i caseBits = _mm_set1_epi8(0x20);
    const __m128i first = _mm_set1_epi8(a);
    const __m128i second = _mm_set1_epi8(b);
    uint64_t bits = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i here = _mm_or_si128(load(p, k), caseBits);
      const __m128i next =
          _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 1)), caseBits);
      bits |= bitsOf(_mm_and_si128(_mm_cmpeq_epi8(here, first), _mm_cmpeq_epi8(next, second)), k);
    }
    return bits;
  }
};

#endif

// Writes one word for each block begun, and none when `from` equals `to`. For 100 bytes that is
// two words, the second cut by within(36) so that commas left in the buffer past `to` are not
// taken for item ends. The last block is still loaded whole, so those bytes must be readable.
template <class V>
void itemEndsWith(const char* from, const char* to, uint64_t* out) {
  for (const char* p = from; p < to; p += kScanBlock) {
    *out++ = V::itemEnds(p) & within(static_cast<std::size_t>(to - p));
  }
}

// The arguments kCrs and kFirsts stand for the fields of `wants`, which is read here only for `a`
// and `b`. They must agree with it, which chosen sees to.
template <class V, bool kCrs, int kFirsts>
void blocksWith(const char* p, std::size_t blocks, const MaskWants& wants, BlockMasks* out) {
  for (std::size_t k = 0; k < blocks; ++k, p += kScanBlock) {
    BlockMasks& m = out[k];
    V::separators(p, m.commas, m.lfs);
    m.crs = kCrs ? V::bytes(p, '\r') : 0;
    m.firsts = 0;
    if constexpr (kFirsts == 1) m.firsts = V::bytes(p, wants.a);
    if constexpr (kFirsts == 2) m.firsts = V::pairs(p, wants.a, wants.b);
    if constexpr (kFirsts == 3) m.firsts = V::blindPairs(p, wants.a, wants.b);
  }
}

#if defined(QUILL_SCAN_X86)

// Every processor with AVX2 has these too; the dispatch asks for all of them.
#define QUILL_AVX2_TARGET gnu::target("avx2,bmi,popcnt")

// The low half goes through uint32_t so that a match in byte 31 is not sign-extended over the bits
// of `high`.
[[QUILL_AVX2_TARGET]] inline uint64_t bitsOf(__m256i low, __m256i high) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

// A loop of its own instead of an instance of itemEndsWith, because GCC accepts AVX2 intrinsics
// only in functions compiled for that target. It cuts the last word in the same way.
[[QUILL_AVX2_TARGET]] void avx2ItemEnds(const char* from, const char* to, uint64_t* out) {
  const __m256i comma = _mm256_set1_epi8(',');
  const __m256i lf = _mm256_set1_epi8('\n');
  for (const char* p = from; p < to; p += kScanBlock) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    *out++ = bitsOf(_mm256_or_si256(_mm256_cmpeq_epi8(low, comma), _mm256_cmpeq_epi8(low, lf)),
                    _mm256_or_si256(_mm256_cmpeq_epi8(high, comma), _mm256_cmpeq_epi8(high, lf))) &
             within(static_cast<std::size_t>(to - p));
  }
}

// The same masks as blocksWith, from two 32-byte loads per block.
template <bool kCrs, int kFirsts>
[[QUILL_AVX2_TARGET]] void avx2Blocks(const char* p, std::size_t blocks, const MaskWants& wants,
                                      BlockMasks* out) {
  const __m256i comma = _mm256_set1_epi8(',');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i a = _mm256_set1_epi8(wants.a);
  const __m256i b = _mm256_set1_epi8(wants.b);
  for (std::size_t k = 0; k < blocks; ++k, p += kScanBlock) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    BlockMasks& m = out[k];
    m.commas = bitsOf(_mm256_cmpeq_epi8(low, comma), _mm256_cmpeq_epi8(high, comma));
    m.lfs = bitsOf(_mm256_cmpeq_epi8(low, lf), _mm256_cmpeq_epi8(high, lf));
    m.crs = kCrs ? bitsOf(_mm256_cmpeq_epi8(low, cr), _mm256_cmpeq_epi8(high, cr)) : 0;
    m.firsts = 0;
    if constexpr (kFirsts == 1) {
      m.firsts = bitsOf(_mm256_cmpeq_epi8(low, a), _mm256_cmpeq_epi8(high, a));
    }
    if constexpr (kFirsts == 2) {
      // The block moved on by one byte, each byte lined up with the one before it; the second load
      // reads p[64].
      const __m256i nextLow = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
      const __m256i nextHigh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33));
      m.firsts =
          bitsOf(_mm256_and_si256(_mm256_cmpeq_epi8(low, a), _mm256_cmpeq_epi8(nextLow, b)),
                 _mm256_and_si256(_mm256_cmpeq_epi8(high, a), _mm256_cmpeq_epi8(nextHigh, b)));
    }
    if constexpr (kFirsts == 3) {
      // Only the compares for `firsts` see bytes with 0x20 set. The separators above are compared
      // with the bytes as they are, since a form feed (0x0C) with that bit set would pass for a
      // comma (0x2C).
      const __m256i caseBits = _mm256_set1_epi8(0x20);
      const __m256i nextLow =
          _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1)), caseBits);
      const __m256i nextHigh =
          _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33)), caseBits);
      m.firsts = bitsOf(_mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(low, caseBits), a),
                                         _mm256_cmpeq_epi8(nextLow, b)),
                        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(high, caseBits), a),
                                         _mm256_cmpeq_epi8(nextHigh, b)));
    }
  }
}

bool processorHasAvx2() {
  // Asks for each feature named in QUILL_AVX2_TARGET, as the compiler may use any of them in those
  // functions; a feature added there must be added here. The answer is kept from the first call.
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                          __builtin_cpu_supports("popcnt");
  return has;
}

#endif

// The block scan of `wants` among the instances of one variant's loop.
template <template <bool, int> class Loop>
BlockScan chosen(const MaskWants& wants) {
  // Turns the run-time wants into one of eight compiled loops, so the choice is made once and not
  // per block. A `firsts` outside 1 to 3 gets the loop that leaves that mask 0.
  switch (wants.firsts) {
    case 1:
      return wants.crs ? Loop<true, 1>::scan : Loop<false, 1>::scan;
    case 2:
      return wants.crs ? Loop<true, 2>::scan : Loop<false, 2>::scan;
    case 3:
      return wants.crs ? Loop<true, 3>::scan : Loop<false, 3>::scan;
    default:
      return wants.crs ? Loop<true, 0>::scan : Loop<false, 0>::scan;
  }
}

// The class carries the function pointer because chosen needs a template it can instantiate for
// each case, and a function template cannot be passed.
template <bool kCrs, int kFirsts>
struct PortableLoop {
  static constexpr BlockScan scan = blocksWith<Portable, kCrs, kFirsts>;
};
#if defined(QUILL_SCAN_X86)
template <bool kCrs, int kFirsts>
struct Sse2Loop {
  static constexpr BlockScan scan = blocksWith<Sse2, kCrs, kFirsts>;
};
template <bool kCrs, int kFirsts>
struct Avx2Loop {
  static constexpr BlockScan scan = avx2Blocks<kCrs, kFirsts>;
};
#endif

ScanKind fastestScan() {
  // Tried from widest to narrowest; Portable needs no test.
  if (hasScan(ScanKind::Avx2)) return ScanKind::Avx2;
  if (hasScan(ScanKind::Sse2)) return ScanKind::Sse2;
  return ScanKind::Portable;
}

// The forced variant, or -1.
int gForced = -1;

}  // namespace

bool hasScan(ScanKind kind) {
  // In a build without the x86 code the Sse2 and Avx2 cases are absent, so both reach the default
  // and are refused.
  switch (kind) {
    case ScanKind::Portable:
      return true;
#if defined(QUILL_SCAN_X86)
    case ScanKind::Sse2:
      return true;
    case ScanKind::Avx2:
      return processorHasAvx2();
#endif
    default:
      return false;
  }
}

ScanKind currentScan() {
  // The fastest is worked out once, but gForced is read at each call, so forcing and clearing act
  // on the next call. Function pointers already handed out stay as they are.
  static const ScanKind fastest = fastestScan();
  return gForced >= 0 ? static_cast<ScanKind>(gForced) : fastest;
}

// A variant that cannot run here clears any earlier force, just as clearForcedScan does.
void forceScan(ScanKind kind) { gForced = hasScan(kind) ? static_cast<int>(kind) : -1; }

void clearForcedScan() { gForced = -1; }

const char* scanName(ScanKind kind) {
  switch (kind) {
    case ScanKind::Avx2:
      return "AVX2";
    case ScanKind::Sse2:
      return "SSE2";
    default:
      return "portable";
  }
}

// The scan returned has `crs` and `firsts` built in. It must be called with wants that agree on
// those two; changing them later has no effect, while `a` and `b` are read at each call.
BlockScan blockScan(ScanKind kind, const MaskWants& wants) {
#if defined(QUILL_SCAN_X86)
  // hasScan guards against running AVX2 instructions on a processor without them; such a request
  // goes on to the portable loop at the end, not to SSE2. SSE2 needs no test where this section is
  // compiled.
  if (kind == ScanKind::Avx2 && hasScan(kind)) return chosen<Avx2Loop>(wants);
  if (kind == ScanKind::Sse2) return chosen<Sse2Loop>(wants);
#else
  (void)kind;
#endif
  return chosen<PortableLoop>(wants);
}

// Chooses by the same rules as blockScan. All three variants give the same words for the same
// range, so the choice changes only the speed.
ItemEndScan itemEndScan(ScanKind kind) {
#if defined(QUILL_SCAN_X86)
  if (kind == ScanKind::Avx2 && hasScan(kind)) return avx2ItemEnds;
  if (kind == ScanKind::Sse2) return itemEndsWith<Sse2>;
#else
  (void)kind;
#endif
  return itemEndsWith<Portable>;
}

}  // namespace quill
