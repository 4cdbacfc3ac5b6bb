// ItemScanner::skipPlainLines: going over plain record lines a block at a time. Only the commas of
// each line are counted, and the asked item's first bytes are looked for where items begin; a
// line that is not ten items, that may hold the value as the asked item, or (when asked) that does
// not end in CR LF stops the skip.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/item_scanner.h"

namespace quill {
namespace {

// How the value is looked for: not at all, by its first two bytes, by its one byte and the item
// end after it, (the empty value) by an item end where an item begins, or by its first two
// bytes anywhere in the line, ignoring bit 0x20.
enum class Look { None, Pair, One, Empty, Blind };

// The most blocks whose masks are found at a time: 4 KiB of bytes, their masks in the processor's
// first cache. A skip begins with one block and doubles the group as lines pass, so that a skip
// that stops at once (a file of lines that are kept) scans no more than the line it stops at.
constexpr std::size_t kGroup = 64;

template <Look kLook>
MaskWants wantsFor(const LinePass& rule) {
  MaskWants wants;
  wants.crs = kLook == Look::One || kLook == Look::Empty;
  wants.firsts = kLook == Look::Pair ? 2 : kLook == Look::One ? 1 : kLook == Look::Blind ? 3 : 0;
  wants.a = rule.value.size() > 0 ? rule.value[0] : '\0';
  wants.b = rule.value.size() > 1 ? rule.value[1] : '\0';
  if constexpr (kLook == Look::Blind) {
    wants.a = static_cast<char>(wants.a | 0x20);
    wants.b = static_cast<char>(wants.b | 0x20);
  }
  return wants;
}

// Where the value may begin an item in a block whose item ends are `ends` (and CRs `crs`);
// `startCarry` is 1 when the block's first byte begins an item, and becomes the next block's.
template <Look kLook>
[[gnu::always_inline]] inline uint64_t valueStarts(const BlockMasks& m, uint64_t ends, uint64_t crs,
                                                   uint64_t& startCarry) {
  const uint64_t starts = (ends << 1) | startCarry;
  startCarry = ends >> 63;
  const uint64_t itemEnds = ends | crs;  // a CR may be that of a CR LF
  if constexpr (kLook == Look::Blind) return m.firsts;
  if constexpr (kLook == Look::Pair) return starts & m.firsts;
  if constexpr (kLook == Look::One) {
    return starts & m.firsts & ((itemEnds >> 1) | (uint64_t{1} << 63));
  }
  return starts & itemEnds;
}

// True when one of the item starts `starts` is the line's item `field`: `commas` of the line's
// commas lie before the block, `lineCommas` in it.
inline bool beginsField(uint64_t starts, uint64_t lineCommas, long long commas, int field) {
  for (; starts != 0; starts &= starts - 1) {
    const uint64_t before = (starts & -starts) - 1;
    if (commas + std::popcount(lineCommas & before) == field) return true;
  }
  return false;
}

// True when at one of the places `starts` of the block the whole text may begin: its bytes there,
// each taken with bit 0x20 set, are the text's (or it would run past `stop`, where it cannot be
// seen). The first two bytes are known to match.
inline bool holdsBlind(const char* block, uint64_t starts, const char* stop,
                       std::string_view text) {
  for (; starts != 0; starts &= starts - 1) {
    const char* at = block + std::countr_zero(starts);
    if (stop - at < static_cast<std::ptrdiff_t>(text.size())) return true;
    std::size_t j = 2;
    while (j < text.size() && (at[j] | 0x20) == (text[j] | 0x20)) ++j;
    if (j == text.size()) return true;
  }
  return false;
}

// The lines of data[from, end) that `rule` lets pass, each with its LF before `end`.
template <Look kLook, bool kCrlf>
[[gnu::always_inline]] inline ItemScanner::Skipped skipLines(const char* data, std::size_t from,
                                                             std::size_t end, const LinePass& rule,
                                                             ScanKind kind) {
  const MaskWants wants = wantsFor<kLook>(rule);
  const BlockScan scan = blockScan(kind, wants);
  const char* const stop = data + end;
  const char* line = data + from;  // the line being gone over
  long long lines = 0;
  long long commas = 0;     // of that line, in the blocks before this one
  bool mayHold = false;     // that line may hold the value as its item `field`
  uint64_t startCarry = 1;  // the next block's first byte begins an item
  BlockMasks masks[kGroup];
  std::size_t group = 1;
  std::size_t inGroup = 0;
  std::size_t next = 0;
  for (const char* block = line; block < stop; block += kScanBlock, ++next) {
    const auto left = static_cast<std::size_t>(stop - block);
    if (next == inGroup) {
      inGroup = std::min(group, (left + kScanBlock - 1) / kScanBlock);
      group = std::min(2 * group, kGroup);
      scan(block, inGroup, wants, masks);
      next = 0;
    }
    const uint64_t inside = within(left);
    const uint64_t commaBits = masks[next].commas & inside;
    const uint64_t lfBits = masks[next].lfs & inside;
    uint64_t candidates = 0;
    if constexpr (kLook != Look::None) {
      candidates =
          valueStarts<kLook>(masks[next], commaBits | lfBits, masks[next].crs & inside, startCarry);
    }
    // The lines that end in this block, one by one, then the part of the one that runs on.
    unsigned fromBit = 0;  // where the line's part in this block begins
    for (uint64_t lfs = lfBits;; lfs &= lfs - 1) {
      const uint64_t lf = lfs & -lfs;  // the line's LF, 0 when it runs past the block
      const uint64_t part = (lf - 1) & (~uint64_t{0} << fromBit);
      const uint64_t lineCommas = commaBits & part;
      if constexpr (kLook != Look::None) {
        // An empty last item may begin at the LF itself.
        const uint64_t here = candidates & (part | lf);
        if (here != 0) [[unlikely]] {
          if constexpr (kLook == Look::Blind) {
            mayHold = mayHold || holdsBlind(block, here, stop, rule.value);
          } else {
            mayHold = mayHold || beginsField(here, lineCommas, commas, rule.field);
          }
        }
      }
      commas += std::popcount(lineCommas);
      if (lf == 0) break;
      const auto bit = static_cast<unsigned>(std::countr_zero(lf));
      // A line of nine commas has bytes before its LF, so the byte before the LF is the line's.
      const char* const lfAt = block + bit;
      const bool kept = commas != kFieldCount - 1 || mayHold || (kCrlf && lfAt[-1] != '\r');
      if (kept) return {static_cast<std::size_t>(line - data), lines};
      ++lines;
      line = lfAt + 1;
      commas = 0;
      if (bit == 63) break;
      fromBit = bit + 1;
    }
  }
  return {static_cast<std::size_t>(line - data), lines};
}

// The case-blind look, apart from the others so that it changes nothing of their code.
template <bool kCrlf>
[[gnu::noinline]] ItemScanner::Skipped skipBlind(const char* data, std::size_t from,
                                                 std::size_t end, const LinePass& rule,
                                                 ScanKind kind) {
  return skipLines<Look::Blind, kCrlf>(data, from, end, rule, kind);
}

template <bool kCrlf>
[[gnu::always_inline]] inline ItemScanner::Skipped skipLooking(const char* data, std::size_t from,
                                                               std::size_t end,
                                                               const LinePass& rule,
                                                               ScanKind kind) {
  if (rule.blind && rule.value.size() >= 2) {
    return skipBlind<kCrlf>(data, from, end, rule, kind);
  }
  if (rule.field < 0 || rule.field >= kFieldCount) {
    return skipLines<Look::None, kCrlf>(data, from, end, rule, kind);
  }
  switch (rule.value.size()) {
    case 0:
      return skipLines<Look::Empty, kCrlf>(data, from, end, rule, kind);
    case 1:
      return skipLines<Look::One, kCrlf>(data, from, end, rule, kind);
    default:
      return skipLines<Look::Pair, kCrlf>(data, from, end, rule, kind);
  }
}

}  // namespace

// With the processor's popcount instruction where it has one (x86-64 lacks it in its baseline).
#if defined(__x86_64__) && !defined(__clang__)
[[gnu::target_clones("popcnt", "default")]]
#endif
ItemScanner::Skipped
ItemScanner::skipPlainLines(std::size_t from, std::size_t to, const LinePass& rule) {
  const Skipped skipped = rule.crlfOnly ? skipLooking<true>(data(), from, to, rule, kind_)
                                        : skipLooking<false>(data(), from, to, rule, kind_);
  if (skipped.lines > 0) restartAt(skipped.at);
  return skipped;
}

}  // namespace quill
