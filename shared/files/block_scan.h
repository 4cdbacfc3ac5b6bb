// The one 64-byte scan of the data-file format: where the commas and LFs of a block are (and, for
// the skip-ahead over plain lines, its CRs and where a value's first bytes stand), in three
// variants: AVX2, SSE2 and a portable one of eight bytes to a word. The variant is chosen once at
// run time, the fastest the processor has; a test or a benchmark can force another, so one build
// runs every variant.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quill {

// The bytes of one block. A buffer that is scanned holds this many bytes past its end, so that a
// block can be loaded from any position before the end of what was read.
inline constexpr std::size_t kScanBlock = 64;

// The bits of a block's first `left` bytes (all of them from 64 on).
inline uint64_t within(std::size_t left) {
  return left < kScanBlock ? (uint64_t{1} << left) - 1 : ~uint64_t{0};
}

enum class ScanKind { Portable, Sse2, Avx2 };

// True when `kind` runs on this processor in this build (Portable always does).
bool hasScan(ScanKind kind);
// The variant the scanners use: the forced one, else the fastest there is.
ScanKind currentScan();
// Makes the scanners made from now on use `kind`, which must be one that hasScan allows; for
// tests and benchmarks. clearForcedScan goes back to the fastest.
void forceScan(ScanKind kind);
void clearForcedScan();
const char* scanName(ScanKind kind);

// The masks of one 64-byte block, bit 0 for its first byte. A scan sets every member.
struct BlockMasks {
  uint64_t commas;
  uint64_t lfs;
  uint64_t crs;     // when asked for, else 0
  uint64_t firsts;  // when asked for, else 0
};

// What a block scan looks for besides the commas and LFs.
struct MaskWants {
  bool crs = false;
  // 0: nothing; 1: bytes that are `a`; 2: bytes that are `a` followed by `b` (the block's last
  // byte is compared with the byte after the block); 3: as 2, each byte taken with bit 0x20 set
  // (as `a` and `b` are), the first two bytes of a text ignoring the case of ASCII letters.
  int firsts = 0;
  char a = 0;
  char b = 0;
};

// The masks of `blocks` blocks from p into out[0] to out[blocks - 1]. The bytes are read up to 64
// past the last block's start, and one more for `firsts` 2 and 3.
using BlockScan = void (*)(const char* p, std::size_t blocks, const MaskWants& wants,
                           BlockMasks* out);
// The block scan of variant `kind` for `wants`.
BlockScan blockScan(ScanKind kind, const MaskWants& wants);

// The item ends (commas and LFs) of the blocks of [from, to) into out[0], out[1]..., one bit for
// each, bit 0 for a block's first byte; the bits of bytes at or past `to` are left out. The bytes
// are read up to 64 past `to`.
using ItemEndScan = void (*)(const char* from, const char* to, uint64_t* out);
ItemEndScan itemEndScan(ScanKind kind);

}  // namespace quill
