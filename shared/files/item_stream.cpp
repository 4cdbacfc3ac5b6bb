// ItemStream: items taken straight from the scanner's ends while they lie whole in its buffer;
// one across the buffer's edge (or at the end of the file) is gathered read by read.
#include "files/item_stream.h"

#include <utility>

#include "base/ending_signal.h"
#include "base/fault.h"
#include "model/item_limit.h"

namespace quill {
namespace {

// Makes `item` hold the n bytes at p; at least 15 bytes can be read from p. A short item is
// copied as 15 bytes and cut to its length: a copy of fixed length, with no branch on the length,
// into the string's own storage (which holds 15 bytes without a heap block).
inline void setItem(std::string& item, const char* p, std::size_t n) {
  constexpr std::size_t kShort = 15;
  if (n <= kShort) {
    item.clear();
    item.append(p, kShort);
    item.resize(n);
  } else {
    item.assign(p, n);
  }
}

}  // namespace

ItemStream::ItemStream(int fd, std::string_view role, const std::string& name, std::size_t chunk)
    : role_(role), name_(name), scanner_(fd, "cannot read " + role_, name, chunk) {}

void ItemStream::readInto(std::string* items, int count) {
  int i = takeWhole(items, count);
  while (i < count) {
    if (!readAcross(items[i], i > 0)) {
      throw Fault("cannot read " + role_ + " " + quotedName(name_) + ": it ends after " +
                  std::to_string(i) + " of the " + std::to_string(count) + " items of a read");
    }
    ++i;
    i += takeWhole(items + i, count - i);
  }
}

int ItemStream::takeWhole(std::string* items, int count) {
  if (count <= 0) return 0;
  const char* const data = scanner_.data();
  std::size_t p = pos_;  // the start of the next item
  int taken = 0;
  const auto take = [&](std::size_t end) __attribute__((always_inline)) {
    // A LF after a CR of the item ends a CR LF line end: the CR is not the item's. (For an empty
    // item `before` is the end byte itself, a comma or LF; no branch on the end's kind.)
    const char before = data[end - (end != p)];
    const bool crlf = (data[end] == '\n') & (before == '\r');
    setItem(items[taken], data + p, end - p - crlf);
    p = end + 1;
    ++taken;
  };
  if (count == kFieldCount) {
    // A record at a time, as readRecord reads: the ten items with no loop to leave.
    scanner_.takeEndsOf<kFieldCount>(take);
  } else {
    scanner_.takeEnds([&](std::size_t end) {
      take(end);
      return taken < count;
    });
  }
  pos_ = p;
  if (taken > 0) afterComma_ = data[p - 1] == ',';
  return taken;
}

bool ItemStream::readAcross(std::string& item, bool midRead) {
  item.clear();
  if (!fill()) {
    // The empty item after a comma that is the file's last byte, for a read under way.
    return std::exchange(afterComma_, false) && midRead;
  }
  const long long start = scanner_.base() + static_cast<long long>(pos_);
  do {
    const char* const begin = scanner_.data() + pos_;
    const std::size_t end = scanner_.nextEnd();
    if (end != ItemScanner::kNoEnd) {
      item.append(begin, scanner_.data() + end);
      pos_ = end + 1;
      afterComma_ = scanner_.data()[end] == ',';
      // The CR of a CR LF, which may have come with the read before.
      if (scanner_.data()[end] == '\n' && !item.empty() && item.back() == '\r') item.pop_back();
      if (item.size() > kMaxItemBytes) [[unlikely]] {
        itemTooLong(start);
      }
      return true;
    }
    item.append(begin, scanner_.data() + scanner_.held());
    pos_ = scanner_.held();
    // One byte more than the bound may be the CR of a CR LF still to come.
    if (item.size() > kMaxItemBytes + 1) [[unlikely]] {
      itemTooLong(start);
    }
  } while (fill());
  // The end of the file ends a last line without a line end.
  afterComma_ = false;
  if (item.size() > kMaxItemBytes) [[unlikely]] {
    itemTooLong(start);
  }
  return true;
}

bool ItemStream::fill() {
  if (pos_ < scanner_.held()) return true;
  // A long read (an item of megabytes, a look-up over a big file) lets an ending signal end the
  // program within one buffer.
  endOnRecordedSignal();
  pos_ = 0;
  return scanner_.read(scanner_.held());
}

void ItemStream::itemTooLong(long long start) const {
  throw Fault("cannot read " + role_ + " " + quotedName(name_) + ": the item that begins at byte " +
              std::to_string(start + 1) + " is longer than " + std::to_string(kMaxItemBytes) +
              " bytes, the most an item can be");
}

}  // namespace quill
