// The block masks: the base scan from item_ends.h, and on x86-64 with SSE2 an AVX2 one compiled
// for that target alone and chosen when the processor reports AVX2.
#include "block_masks.h"

#include "item_ends.h"

#if defined(QUILL_SCAN_SSE2) && defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Defined only where the AVX2 code can be compiled; the sections below and hasMaskScan test it.
#define QUILL_SCAN_AVX2 1
#endif

namespace quill {
namespace {

// What is wanted is fixed by the template arguments, so the loop tests nothing per block; from
// `wants` it reads only `a` and `b`.
template <bool kCrs, int kFirsts>
void baseScan(const char* p, std::size_t blocks, const MaskWants& wants, BlockMasks* out) {
  for (std::size_t k = 0; k < blocks; ++k, p += kItemBlock) {
    BlockMasks& m = out[k];
    separatorBits(p, m.commas, m.lfs);
    m.crs = kCrs ? byteBits(p, '\r') : 0;
    // Set even when nothing is wanted, since the caller's array may hold old bits.
    m.firsts = 0;
    if constexpr (kFirsts == 1) m.firsts = byteBits(p, wants.a);
    if constexpr (kFirsts == 2) m.firsts = pairBits(p, wants.a, wants.b);
  }
}

#if defined(QUILL_SCAN_AVX2)

// movemask gives an int that is negative when byte 31 matches. Without the cast to uint32_t,
// widening it would set all 32 bits that belong to `high`.
[[gnu::target("avx2")]] inline uint64_t bitsOf(__m256i low, __m256i high) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

template <bool kCrs, int kFirsts>
[[gnu::target("avx2")]] void avx2Scan(const char* p, std::size_t blocks, const MaskWants& wants,
                                      BlockMasks* out) {
  const __m256i comma = _mm256_set1_epi8(',');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i a = _mm256_set1_epi8(wants.a);
  const __m256i b = _mm256_set1_epi8(wants.b);
  for (std::size_t k = 0; k < blocks; ++k, p += kItemBlock) {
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
      // Loaded one byte further on, so byte i here is the neighbour of byte i in `low`. The second
      // load ends at p[64], which is how a pair across two blocks is found, and why one byte past
      // the last block is read.
      const __m256i nextLow = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
      const __m256i nextHigh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33));
      m.firsts =
          bitsOf(_mm256_and_si256(_mm256_cmpeq_epi8(low, a), _mm256_cmpeq_epi8(nextLow, b)),
                 _mm256_and_si256(_mm256_cmpeq_epi8(high, a), _mm256_cmpeq_epi8(nextHigh, b)));
    }
  }
}

bool processorHasAvx2() {
  // The processor is asked once, on the first call.
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

#endif

using Scan = void (*)(const char*, std::size_t, const MaskWants&, BlockMasks*);

// Takes a class template because a function template cannot itself be a template argument; Base
// and Avx2 below wrap the two scans for this. A `firsts` other than 1 or 2 counts as 0.
template <template <bool, int> class Choose>
Scan chosen(const MaskWants& wants) {
  switch (wants.firsts) {
    case 1:
      return wants.crs ? Choose<true, 1>::scan : Choose<false, 1>::scan;
    case 2:
      return wants.crs ? Choose<true, 2>::scan : Choose<false, 2>::scan;
    default:
      return wants.crs ? Choose<true, 0>::scan : Choose<false, 0>::scan;
  }
}

template <bool kCrs, int kFirsts>
struct Base {
  static constexpr Scan scan = baseScan<kCrs, kFirsts>;
};

#if defined(QUILL_SCAN_AVX2)
template <bool kCrs, int kFirsts>
struct Avx2 {
  static constexpr Scan scan = avx2Scan<kCrs, kFirsts>;
};
#endif

}  // namespace

bool hasMaskScan(MaskScan scan) {
  if (scan == MaskScan::Base) return true;
#if defined(QUILL_SCAN_AVX2)
  return processorHasAvx2();
#else
  return false;
#endif
}

void scanBlocksWith(MaskScan scan, const char* p, std::size_t blocks, const MaskWants& wants,
                    BlockMasks* out) {
#if defined(QUILL_SCAN_AVX2)
  // The processor is asked here too, since an AVX2 instruction on one without it would stop the
  // program. Otherwise control falls to the base scan, which gives the same masks.
  if (scan == MaskScan::Avx2 && processorHasAvx2())
    return chosen<Avx2>(wants)(p, blocks, wants, out);
#else
  (void)scan;
#endif
  chosen<Base>(wants)(p, blocks, wants, out);
}

void scanBlocks(const char* p, std::size_t blocks, const MaskWants& wants, BlockMasks* out) {
  // Naming Avx2 is right on every processor, as scanBlocksWith falls back by itself.
  scanBlocksWith(MaskScan::Avx2, p, blocks, wants, out);
}

}  // namespace quill
