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

RecordLines::RecordLines(int fd, std::string name, bool hold, std::size_t maxItem)
    : fd_(fd),
      name_(std::move(name)),
      hold_(hold),
      maxItem_(maxItem),
      buffer_(kChunk + kItemBlock) {}

bool RecordLines::refill(RecordLine& line, bool& holding) {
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

bool RecordLines::next(RecordLine& line) {
  line.held = false;
  line.longItemOffset = -1;
  line.offset = base_ + static_cast<long long>(pos_);
  bool holding = hold_;
  if (pos_ == end_ && !refill(line, holding)) return false;
  line.number = ++lineNumber_;

  // ends[k]: the file offset of the byte that ends item k, for the first ten.
  std::array<long long, kLineItems> ends{};
  long long count = 0;
  long long itemStart = line.offset;
  const auto noteItemEnd = [&](long long at) {
    if (at - itemStart > static_cast<long long>(maxItem_)) [[unlikely]] {
      if (line.longItemOffset < 0) line.longItemOffset = itemStart;
      holding = false;
    }
    if (count < kLineItems) ends[static_cast<std::size_t>(count)] = at;
    ++count;
    itemStart = at + 1;
  };

  long long lineEnd = -1;  // offset of the LF
  for (;;) {
    const char* const data = buffer_.data();
    const char* const stop = data + end_;
    const char* base = data + pos_;
    uint64_t bits = itemEndBits(base, stop);
    for (;;) {
      while (bits == 0) {
        base += kItemBlock;
        if (base >= stop) break;
        bits = itemEndBits(base, stop);
      }
      if (bits == 0) break;
      const char* e = base + __builtin_ctzll(bits);
      bits &= bits - 1;
      const long long at = base_ + (e - data);
      noteItemEnd(at);
      if (*e == '\n') {
        lineEnd = at;
        const char before = e > data ? e[-1] : lastDropped_;
        line.end = at > line.offset && before == '\r' ? LineEnd::CrLf : LineEnd::Lf;
        pos_ = static_cast<std::size_t>(e + 1 - data);
        break;
      }
    }
    if (lineEnd >= 0) break;
    // The item at itemStart runs on past what was read.
    pos_ = end_;
    if (bytesRead() - itemStart > static_cast<long long>(maxItem_)) {
      if (line.longItemOffset < 0) line.longItemOffset = itemStart;
      holding = false;
    }
    if (count >= kLineItems) holding = false;
    if (!refill(line, holding)) {
      // The last line has no line end: the end of the file ends its last item.
      lineEnd = bytesRead();
      noteItemEnd(lineEnd);
      line.end = LineEnd::None;
      break;
    }
  }

  line.itemCount = count;
  line.nextOffset = base_ + static_cast<long long>(pos_);
  if (!holding || count > kLineItems) return true;
  const char* const data = buffer_.data();
  const long long crlf = line.end == LineEnd::CrLf ? 1 : 0;
  const auto view = [&](long long from, long long to) {
    return std::string_view(data + (from - base_), static_cast<std::size_t>(to - from));
  };
  line.held = true;
  line.bytes = view(line.offset, lineEnd - crlf);
  long long from = line.offset;
  for (long long k = 0; k < count; ++k) {
    const long long to = ends[static_cast<std::size_t>(k)] - (k == count - 1 ? crlf : 0);
    line.items[static_cast<std::size_t>(k)] = view(from, to);
    from = ends[static_cast<std::size_t>(k)] + 1;
  }
  for (long long k = count; k < kLineItems; ++k) line.items[static_cast<std::size_t>(k)] = {};
  return true;
}

}  // namespace quill
