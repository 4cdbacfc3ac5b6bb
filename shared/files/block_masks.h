// Bitmasks of a run of 64-byte blocks for the line reader's pass over records: commas, LFs, CRs
// and the first bytes of a value, with AVX2 where the processor has it (asked at run time), else
// with item_ends.h's scan (SSE2 or portable).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quill {

// The masks of one 64-byte block, bit 0 for its first byte. A scan sets every member.
struct BlockMasks {
  uint64_t commas;
  uint64_t lfs;
  uint64_t crs;     // when asked for, else 0
  uint64_t firsts;  // when asked for, else 0
};

// What a scan looks for besides the commas and LFs.
struct MaskWants {
  bool crs = false;
  // 0: nothing; 1: bytes that are `a`; 2: bytes that are `a` followed by `b` (the block's last
  // byte is compared with the byte after the block).
  int firsts = 0;
  char a = 0;
  char b = 0;
};

// The scans there are; a scan the processor lacks falls back to the base one.
enum class MaskScan { Base, Avx2 };

// True when `scan` runs on this processor in this build.
bool hasMaskScan(MaskScan scan);

// The masks of `blocks` blocks from p into out[0] to out[blocks - 1]; the bytes are read up to
// 64 past the last block's start and one more for `firsts` 2. With the fastest scan there is.
void scanBlocks(const char* p, std::size_t blocks, const MaskWants& wants, BlockMasks* out);
// The same with the scan named (for tests).
void scanBlocksWith(MaskScan scan, const char* p, std::size_t blocks, const MaskWants& wants,
                    BlockMasks* out);

}  // namespace quill
