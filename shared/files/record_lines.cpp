// RecordLines: lines found with the item-end bitmask of item_ends.h, items recorded as they pass,
// the buffer kept for a held line and emptied for any other.
#include "record_lines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fault.h"
#include "item_ends.h"

namespace quill {
namespace {

constexpr std::size_t kChunk = 256 * 1024;

}  // namespace

RecordLines::RecordLines(int fd, std::string name, int itemsWanted, std::size_t maxItem)
    : fd_(fd),
      name_(std::move(name)),
      hold_(itemsWanted > 0),
      want_(std::min(itemsWanted, kLineItems)),
      maxItem_(maxItem),
      buffer_(kChunk + kItemBlock) {}

bool RecordLines::refill(RecordLine& line, bool& holding) {
  blockValid_ = false;
  const auto lineStart = static_cast<std::size_t>(line.offset - base_);
  if (holding) {
    // Keep the line: move it to the front, and make room when it fills the buffer.
    if (lineStart > 0) {
      std::memmove(buffer_.data(), buffer_.data() + lineStart, end_ - lineStart);
      base_ += static_cast<long long>(lineStart);
      end_ -= lineStart;
    }
    const std::size_t room = buffer_.size() - kItemBlock - end_;
    if (room < kChunk / 2) buffer_.resize(buffer_.size() + std::max(buffer_.size(), kChunk));
  } else {
    if (end_ > 0) lastDropped_ = buffer_[end_ - 1];
    base_ += static_cast<long long>(end_);
    end_ = 0;
    if (buffer_.size() > kChunk + kItemBlock) {
      buffer_.resize(kChunk + kItemBlock);
      buffer_.shrink_to_fit();
    }
  }
  pos_ = end_;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - kItemBlock - end_);
    if (n > 0) {
      end_ += static_cast<std::size_t>(n);
      return true;
    }
    if (n == 0) return false;
    if (errno != EINTR) throw systemFault("cannot read", name_, errno);
  }
}

// With the processor's popcount instruction where it has one (x86-64 lacks it in its baseline).
#if defined(__x86_64__) && !defined(__clang__)
[[gnu::target_clones("popcnt", "default")]]
#endif
bool RecordLines::next(RecordLine& line) {
  line.held = false;
  line.longItemOffset = -1;
  line.offset = base_ + static_cast<long long>(pos_);
  bool holding = hold_;
  if (pos_ == end_ && !refill(line, holding)) return false;
  line.number = ++lineNumber_;

  // ends[k]: the file offset of the comma that ends item k, for the items wanted.
  std::array<long long, kLineItems> ends{};
  long long commas = 0;
  long long itemStart = line.offset;
  const auto noteLong = [&] {
    if (line.longItemOffset < 0) line.longItemOffset = itemStart;
    holding = false;
  };
  const auto maxItem = static_cast<long long>(maxItem_);
  // Where items begin is followed only where an item could be over the bound: in a line that
  // runs across a refill, or in a buffer that holds more than the bound.
  bool track = buffer_.size() > maxItem_;

  long long lineEnd = -1;  // offset of the LF
  for (;;) {
    const char* const data = buffer_.data();
    const char* const stop = data + end_;
    // The separators of the block that holds pos_ are kept from the line before.
    const char* base = data + pos_;
    uint64_t commaBits = 0;
    uint64_t lfBits = 0;
    if (blockValid_) {
      base = data + blockAt_;
      commaBits = blockCommas_;
      lfBits = blockLfs_;
    } else {
      separatorBits(base, commaBits, lfBits);
    }
    for (;;) {
      const auto left = static_cast<std::size_t>(stop - base);
      if (left < kItemBlock) {
        const uint64_t inside = (uint64_t{1} << left) - 1;
        commaBits &= inside;
        lfBits &= inside;
      }
      uint64_t lineCommas = commaBits;
      if (lfBits != 0) lineCommas &= (lfBits & -lfBits) - 1;
      const long long blockAt = base_ + (base - data);
      if (lineCommas != 0) {
        if (track) [[unlikely]] {
          if (blockAt + __builtin_ctzll(lineCommas) - itemStart > maxItem) noteLong();
          itemStart = blockAt + (63 - __builtin_clzll(lineCommas)) + 1;
        }
        while (commas < want_ && lineCommas != 0) {
          ends[static_cast<std::size_t>(commas++)] = blockAt + __builtin_ctzll(lineCommas);
          lineCommas &= lineCommas - 1;
        }
        commas += __builtin_popcountll(lineCommas);
      }
      if (lfBits != 0) {
        const int bit = __builtin_ctzll(lfBits);
        const char* e = base + bit;
        lineEnd = blockAt + bit;
        if (track && lineEnd - itemStart > maxItem) [[unlikely]] {
          noteLong();
        }
        const char before = e > data ? e[-1] : lastDropped_;
        line.end = lineEnd > line.offset && before == '\r' ? LineEnd::CrLf : LineEnd::Lf;
        pos_ = static_cast<std::size_t>(e + 1 - data);
        // What is left of this block is the next line's.
        const uint64_t after = ~((uint64_t{2} << bit) - 1);
        blockValid_ = bit < 63 && pos_ < end_;
        blockAt_ = static_cast<std::size_t>(base - data);
        blockCommas_ = commaBits & after;
        blockLfs_ = lfBits & after;
        break;
      }
      base += kItemBlock;
      if (base >= stop) break;
      separatorBits(base, commaBits, lfBits);
    }
    if (lineEnd >= 0) break;
    // The item at itemStart runs on past what was read.
    blockValid_ = false;
    if (!track) {
      // The whole line so far is in the buffer: its last item begins after its last comma.
      track = true;
      const auto from = static_cast<std::size_t>(line.offset - base_);
      const void* comma = ::memrchr(buffer_.data() + from, ',', end_ - from);
      if (comma != nullptr) itemStart = base_ + (static_cast<const char*>(comma) - data) + 1;
    }
    pos_ = end_;
    if (bytesRead() - itemStart > maxItem) noteLong();
    if (commas >= kLineItems) holding = false;
    if (!refill(line, holding)) {
      // The last line has no line end: the end of the file ends its last item.
      lineEnd = bytesRead();
      if (lineEnd - itemStart > maxItem) noteLong();
      line.end = LineEnd::None;
      break;
    }
  }

  line.itemCount = commas + 1;
  line.nextOffset = base_ + static_cast<long long>(pos_);
  if (!holding || line.itemCount > kLineItems) return true;
  const char* const data = buffer_.data();
  const long long crlf = line.end == LineEnd::CrLf ? 1 : 0;
  const auto view = [&](long long from, long long to) {
    return std::string_view(data + (from - base_), static_cast<std::size_t>(to - from));
  };
  line.held = true;
  line.bytes = view(line.offset, lineEnd - crlf);
  // The items wanted, from the commas kept; the last one runs to the line end.
  const long long stored = std::min<long long>(commas, want_);
  long long from = line.offset;
  for (long long k = 0; k < stored; ++k) {
    const long long to = ends[static_cast<std::size_t>(k)];
    line.items[static_cast<std::size_t>(k)] = view(from, to);
    from = to + 1;
  }
  if (stored == commas && stored < kLineItems) {
    line.items[static_cast<std::size_t>(stored)] = view(from, lineEnd - crlf);
  }
  return true;
}

void splitItems(RecordLine& line) {
  std::string_view rest = line.bytes;
  for (std::size_t k = 0; k < kLineItems; ++k) {
    const std::size_t comma = rest.find(',');
    line.items[k] = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
}

}  // namespace quill
