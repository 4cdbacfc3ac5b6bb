// RecordLines::pass: going over plain records a block at a time, with only the separators of
// each line counted and the asked item's first bytes looked for where items begin.
#include <algorithm>
#include <cstdint>

#include "block_masks.h"
#include "item_ends.h"
#include "record_lines.h"

namespace quill {
namespace {

// The most calls of pass left out after one that went over no line.
constexpr int kPassWaitMost = 63;

// How the value is looked for: not at all, by its first two bytes, by its one byte and the item
// end after it, or (the empty value) by an item end where an item begins.
enum class Look { None, Pair, One, Empty };

// The most blocks whose masks are found at a time: 4 KiB of bytes, their masks in the processor's
// first cache. A pass begins with one block and doubles the group as lines pass, so that a pass
// that stops at once (a file of lines that are kept) scans no more than the line it stops at.
constexpr std::size_t kGroup = 64;

struct Passed {
  std::size_t at;  // where the first line not passed begins
  long long lines;
};

// The lines of [from, end) of `data` that the rule passes, each with its LF before `end`.
// Every item found must begin at an item start (after a comma, or where a line begins) with
// `field` commas of its line before it; a line with such a start is kept for `next` to read.
template <Look kLook, bool kCrlf>
[[gnu::always_inline]] inline Passed passLines(const char* data, std::size_t from, std::size_t end,
                                               const LinePass& rule) {
  constexpr bool kCr = kLook == Look::One || kLook == Look::Empty;
  const char* const stop = data + end;
  const char* line = data + from;
  long long lines = 0;
  long long commas = 0;     // of the line at `line`, in the blocks before this one
  bool found = false;       // the line at `line` may hold the value as its item `field`
  uint64_t startCarry = 1;  // bit 0 of the next block begins an item
  MaskWants wants;
  wants.crs = kCr;
  wants.firsts = kLook == Look::Pair ? 2 : kLook == Look::One ? 1 : 0;
  wants.a = rule.value.size() > 0 ? rule.value[0] : '\0';
  wants.b = rule.value.size() > 1 ? rule.value[1] : '\0';
  BlockMasks masks[kGroup];
  std::size_t group = 1;
  std::size_t inGroup = 0;
  std::size_t next = 0;
  for (const char* base = line; base < stop; base += kItemBlock, ++next) {
    if (next == inGroup) {
      // The masks of the next group of blocks, at most as far as the bytes read.
      const auto left = static_cast<std::size_t>(stop - base);
      inGroup = std::min(group, (left + kItemBlock - 1) / kItemBlock);
      group = std::min(2 * group, kGroup);
      scanBlocks(base, inGroup, wants, masks);
      next = 0;
    }
    const BlockMasks& m = masks[next];
    uint64_t commaBits = m.commas;
    uint64_t lfBits = m.lfs;
    uint64_t crBits = m.crs;
    const auto left = static_cast<std::size_t>(stop - base);
    if (left < kItemBlock) {
      const uint64_t inside = (uint64_t{1} << left) - 1;
      commaBits &= inside;
      lfBits &= inside;
      crBits &= inside;
    }
    // Where the value may begin: at an item start, its first bytes there.
    uint64_t candidates = 0;
    if constexpr (kLook != Look::None) {
      const uint64_t ends = commaBits | lfBits;
      const uint64_t starts = (ends << 1) | startCarry;
      startCarry = ends >> 63;
      const uint64_t itemEnds = ends | crBits;
      if constexpr (kLook == Look::Pair) {
        candidates = starts & m.firsts;
      } else if constexpr (kLook == Look::One) {
        candidates = starts & m.firsts & ((itemEnds >> 1) | (uint64_t{1} << 63));
      } else {
        candidates = starts & itemEnds;
      }
    }
    unsigned fromBit = 0;  // where the line's part in this block begins
    uint64_t lfs = lfBits;
    for (;;) {
      const uint64_t below = lfs != 0 ? (lfs & -lfs) - 1 : ~uint64_t{0};
      const uint64_t part = below & (~uint64_t{0} << fromBit);
      const uint64_t lineCommas = commaBits & part;
      if constexpr (kLook != Look::None) {
        // An empty last item may begin at the LF itself.
        uint64_t inLine = candidates & (part | (lfs & -lfs));
        if (inLine != 0) [[unlikely]] {
          for (; inLine != 0; inLine &= inLine - 1) {
            const uint64_t before = (inLine & -inLine) - 1;
            if (commas + __builtin_popcountll(lineCommas & before) == rule.field) found = true;
          }
        }
      }
      commas += __builtin_popcountll(lineCommas);
      if (lfs == 0) break;
      const unsigned bit = static_cast<unsigned>(__builtin_ctzll(lfs));
      // A line of nine commas has bytes before its LF.
      const bool kept = commas != kLineItems - 1 || found || (kCrlf && *(base + bit - 1) != '\r');
      if (kept) return {static_cast<std::size_t>(line - data), lines};
      ++lines;
      line = base + bit + 1;
      commas = 0;
      if (bit == 63) break;
      fromBit = bit + 1;
      lfs &= lfs - 1;
    }
  }
  return {static_cast<std::size_t>(line - data), lines};
}

template <bool kCrlf>
[[gnu::always_inline]] inline Passed passLooking(const char* data, std::size_t from,
                                                 std::size_t end, const LinePass& rule) {
  if (rule.field < 0 || rule.field >= kLineItems) {
    return passLines<Look::None, kCrlf>(data, from, end, rule);
  }
  switch (rule.value.size()) {
    case 0:
      return passLines<Look::Empty, kCrlf>(data, from, end, rule);
    case 1:
      return passLines<Look::One, kCrlf>(data, from, end, rule);
    default:
      return passLines<Look::Pair, kCrlf>(data, from, end, rule);
  }
}

}  // namespace

// With the processor's popcount instruction where it has one (x86-64 lacks it in its baseline).
#if defined(__x86_64__) && !defined(__clang__)
[[gnu::target_clones("popcnt", "default")]]
#endif
void RecordLines::pass(const LinePass& rule) {
  // In a buffer no bigger than the bound, no item of a line it holds whole is over the bound.
  if (pos_ >= end_ || buffer_.size() > maxItem_) return;
  if (passWait_ > 0) {
    --passWait_;
    return;
  }
  const Passed passed = rule.crlfOnly ? passLooking<true>(buffer_.data(), pos_, end_, rule)
                                      : passLooking<false>(buffer_.data(), pos_, end_, rule);
  if (passed.lines == 0) {
    passBackoff_ = std::min(2 * passBackoff_ + 1, kPassWaitMost);
    passWait_ = passBackoff_;
    return;
  }
  passBackoff_ = 0;
  pos_ = passed.at;
  lineNumber_ += passed.lines;
  blockValid_ = false;
}

}  // namespace quill
