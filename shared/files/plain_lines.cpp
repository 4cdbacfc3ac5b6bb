// ItemScanner::skipPlainLines: going over plain record lines a block at a time. Only the commas of
// each line are counted, and the asked item's first bytes are looked for where items begin; a
// line that is not ten items, that may hold the value as the asked item, or (when asked) that does
// not end in CR LF stops the skip.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/item_scanner.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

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

#if defined(__x86_64__) && defined(__GNUC__)
#define QUILL_DEPOSIT 1
// The low bits of `bits` put in turn at the set bits of `mask` (BMI2's pdep; taken only where the
// processor has it, and fast: see fastDeposit).
inline uint64_t deposit(uint64_t bits, uint64_t mask) {
  uint64_t out;
  asm("pdepq %2, %1, %0" : "=r"(out) : "r"(bits), "rm"(mask));
  return out;
}

// True where pdep is one quick instruction: every processor with BMI2 but AMD's before Zen 3
// (family 0x19), which take many cycles for each bit.
bool fastDeposit() {
  static const bool fast = [] {
    if (!__builtin_cpu_supports("bmi2")) return false;
    if (!__builtin_cpu_is("amd")) return true;
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    unsigned family = (eax >> 8) & 0xF;
    if (family == 0xF) family += (eax >> 20) & 0xFF;
    return family >= 0x19;
  }();
  return fast;
}
#endif

// kLineEnds[c]: where the line ends fall among a block's separators (commas and LFs, in order)
// when the line under way has c commas before the block and every line is a record: separator j
// is a LF when c + j is 9 modulo 10.
constexpr auto kLineEnds = [] {
  std::array<uint64_t, kFieldCount> ends{};
  for (int c = 0; c < kFieldCount; ++c) {
    for (int j = 0; j < 64; ++j) {
      if ((c + j) % kFieldCount == kFieldCount - 1)
        ends[static_cast<std::size_t>(c)] |= uint64_t{1} << j;
    }
  }
  return ends;
}();

// The lines of data[from, end) that `rule` lets pass, each with its LF before `end`.
// With kDeposit, a block in which no line may hold the value is gone over at once where its line
// ends are where records' would be (one pdep of kLineEnds), line by line only where they are not.
template <Look kLook, bool kCrlf, bool kDeposit>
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
#if defined(QUILL_DEPOSIT)
    if constexpr (kDeposit && !kCrlf &&
                  (kLook == Look::None || kLook == Look::Pair || kLook == Look::Blind)) {
      bool plain = !mayHold && commas < kFieldCount;
      if constexpr (kLook == Look::Blind) {
        plain = plain && (candidates == 0 || !holdsBlind(block, candidates, stop, rule.value));
      } else {
        plain = plain && candidates == 0;
      }
      if (plain) {
        const uint64_t separators = commaBits | lfBits;
        if (deposit(kLineEnds[static_cast<std::size_t>(commas)], separators) == lfBits) {
          // Without a branch on whether a line ends here, which is as likely as not: the commas
          // after the last LF are the separators' count modulo 10 (all of them when none ends).
          lines += std::popcount(lfBits);
          const long long after = commas + std::popcount(separators);
          commas = after - kFieldCount * ((after * 205) >> 11);
          const int last = 63 - std::countl_zero(lfBits | 1);
          line = lfBits != 0 ? block + last + 1 : line;
          continue;
        }
      }
    }
#endif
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
template <bool kCrlf, bool kDeposit>
[[gnu::noinline]] ItemScanner::Skipped skipBlind(const char* data, std::size_t from,
                                                 std::size_t end, const LinePass& rule,
                                                 ScanKind kind) {
  return skipLines<Look::Blind, kCrlf, kDeposit>(data, from, end, rule, kind);
}

template <bool kCrlf, bool kDeposit>
[[gnu::always_inline]] inline ItemScanner::Skipped skipLooking(const char* data, std::size_t from,
                                                               std::size_t end,
                                                               const LinePass& rule,
                                                               ScanKind kind) {
  if (rule.blind && rule.value.size() >= 2) {
    return skipBlind<kCrlf, kDeposit>(data, from, end, rule, kind);
  }
  if (rule.field < 0 || rule.field >= kFieldCount) {
    return skipLines<Look::None, kCrlf, kDeposit>(data, from, end, rule, kind);
  }
  switch (rule.value.size()) {
    case 0:
      return skipLines<Look::Empty, kCrlf, false>(data, from, end, rule, kind);
    case 1:
      return skipLines<Look::One, kCrlf, false>(data, from, end, rule, kind);
    default:
      return skipLines<Look::Pair, kCrlf, kDeposit>(data, from, end, rule, kind);
  }
}

}  // namespace

// With the processor's popcount instruction where it has one (x86-64 lacks it in its baseline).
#if defined(__x86_64__) && !defined(__clang__)
[[gnu::target_clones("popcnt", "default")]]
#endif
ItemScanner::Skipped
ItemScanner::skipPlainLines(std::size_t from, std::size_t to, const LinePass& rule) {
  Skipped skipped;
  if (rule.crlfOnly) {
    skipped = skipLooking<true, false>(data(), from, to, rule, kind_);
#if defined(QUILL_DEPOSIT)
  } else if (kind_ == ScanKind::Avx2 && fastDeposit()) {
    skipped = skipLooking<false, true>(data(), from, to, rule, kind_);
#endif
  } else {
    skipped = skipLooking<false, false>(data(), from, to, rule, kind_);
  }
  if (skipped.lines > 0) restartAt(skipped.at);
  return skipped;
}

}  // namespace quill
