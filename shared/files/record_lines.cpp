// RecordLines: a line walked item end by item end from the scanner, its items measured as they
// pass, the buffer kept across a read for a line that is held and emptied for any other.
#include "files/record_lines.h"

#include <algorithm>
#include <cstring>

#include "files/answer_rules.h"

namespace quill {
namespace {

// The most calls of pass left out after one that went over no line.
constexpr int kPassWaitMost = 63;

}  // namespace

RecordLines::RecordLines(int fd, std::string name, int itemsWanted, std::size_t maxItem,
                         std::size_t chunk)
    : scanner_(fd, "cannot read", std::move(name), chunk),
      hold_(itemsWanted > 0),
      want_(std::min(itemsWanted, kFieldCount)),
      maxItem_(maxItem) {}

RecordLines::RecordLines(int fd, std::string name, int itemsWanted, std::size_t maxItem,
                         const LineSpan& span, std::size_t chunk)
    : scanner_(fd, "cannot read", std::move(name), chunk,
               span.atLineStart || span.begin == 0 ? span.begin : span.begin - 1, span.fileEnd),
      hold_(itemsWanted > 0),
      want_(std::min(itemsWanted, kFieldCount)),
      maxItem_(maxItem),
      lineNumber_(span.linesBefore),
      spanEnd_(span.end),
      holdMost_(span.holdMost),
      findStart_(!span.atLineStart && span.begin > 0) {}

bool RecordLines::findLineStart() {
  // The byte before `begin` was read first: the line after the first LF from it on is the first.
  findStart_ = false;
  for (;;) {
    const std::size_t held = scanner_.held();
    const void* lf = pos_ < held ? std::memchr(scanner_.data() + pos_, '\n', held - pos_) : nullptr;
    if (lf != nullptr) {
      pos_ = static_cast<std::size_t>(static_cast<const char*>(lf) - scanner_.data()) + 1;
      scanner_.restartAt(pos_);
      return true;
    }
    if (scanner_.bytesRead() >= spanEnd_ || !readMore(0, false)) {
      spanEnd_ = 0;  // no line begins in the span
      return false;
    }
  }
}

bool RecordLines::readMore(long long lineStart, bool holding) {
  const std::size_t keep =
      holding ? static_cast<std::size_t>(lineStart - scanner_.base()) : scanner_.held();
  pos_ = scanner_.held() - keep;  // where the bytes read now begin
  return scanner_.read(keep);
}

bool RecordLines::next(RecordLine& line) {
  if (findStart_ && !findLineStart()) return false;
  line.held = false;
  line.longItemOffset = -1;
  line.offset = scanner_.base() + static_cast<long long>(pos_);
  if (line.offset >= spanEnd_) return false;
  if (pos_ == scanner_.held() && !readMore(line.offset, false)) return false;
  line.number = ++lineNumber_;
  if (hold_ && nextRecord(line)) return true;

  // The line is held until it is known to be no record: an item over the bound, or ten commas.
  bool holding = hold_;
  std::array<long long, kFieldCount> commaAt{};  // of the commas that end the items wanted
  long long commas = 0;
  long long itemStart = line.offset;
  const auto measure = [&](long long itemEnd) {
    if (itemEnd - itemStart > static_cast<long long>(maxItem_)) [[unlikely]] {
      if (line.longItemOffset < 0) line.longItemOffset = itemStart;
      holding = false;
    }
  };
  long long lineEnd;  // the offset of the LF, or of the end of the file
  for (;;) {
    const std::size_t end = scanner_.nextEnd();
    if (end == ItemScanner::kNoEnd) {
      // The line runs on past the bytes read.
      measure(scanner_.bytesRead());
      if (commas >= kFieldCount || scanner_.bytesRead() - line.offset > holdMost_) holding = false;
      if (readMore(line.offset, holding)) continue;
      // The end of the file ends the last line, which has no line end.
      lineEnd = scanner_.bytesRead();
      line.end = LineEnd::None;
      pos_ = scanner_.held();
      break;
    }
    const long long at = scanner_.base() + static_cast<long long>(end);
    measure(at);
    if (scanner_.data()[end] == ',') {
      if (commas < want_) commaAt[static_cast<std::size_t>(commas)] = at;
      ++commas;
      itemStart = at + 1;
      continue;
    }
    lineEnd = at;
    line.end = at > line.offset && scanner_.byteBefore(end) == '\r' ? LineEnd::CrLf : LineEnd::Lf;
    pos_ = end + 1;
    break;
  }
  line.itemCount = commas + 1;
  line.nextOffset = scanner_.base() + static_cast<long long>(pos_);
  if (!holding || line.itemCount > kFieldCount) return true;

  // The line's views: the items wanted end at the commas kept, the last one at the line end.
  const auto view = [this](long long from, long long to) {
    return std::string_view(scanner_.data() + (from - scanner_.base()),
                            static_cast<std::size_t>(to - from));
  };
  const long long bytesEnd = lineEnd - (line.end == LineEnd::CrLf ? 1 : 0);
  line.held = true;
  line.bytes = view(line.offset, bytesEnd);
  const long long stored = std::min<long long>(commas, want_);
  long long from = line.offset;
  for (long long k = 0; k < stored; ++k) {
    const long long to = commaAt[static_cast<std::size_t>(k)];
    line.items[static_cast<std::size_t>(k)] = view(from, to);
    from = to + 1;
  }
  if (stored == commas && stored < kFieldCount) {
    line.items[static_cast<std::size_t>(stored)] = view(from, bytesEnd);
  }
  return true;
}

bool RecordLines::nextRecord(RecordLine& line) {
  // The ten ends of a record, taken at once; anything else is read again end by end.
  std::array<std::size_t, kFieldCount> ends{};
  int k = 0;
  const int got = scanner_.takeEndsOf<kFieldCount>([&](std::size_t at) { ends[k++] = at; });
  const char* data = scanner_.data();
  bool record = got == kFieldCount && data[ends[kFieldCount - 1]] == '\n';
  std::size_t from = pos_;
  for (int i = 0; record && i < kFieldCount; ++i) {
    const std::size_t at = ends[static_cast<std::size_t>(i)];
    record = at - from <= maxItem_ && (i == kFieldCount - 1 || data[at] == ',');
    from = at + 1;
  }
  if (!record) [[unlikely]] {
    scanner_.restartAt(pos_);
    return false;
  }
  const std::size_t lf = ends[kFieldCount - 1];
  line.itemCount = kFieldCount;
  line.end = data[lf - 1] == '\r' ? LineEnd::CrLf : LineEnd::Lf;
  line.nextOffset = scanner_.base() + static_cast<long long>(lf + 1);
  const std::size_t bytesEnd = lf - (line.end == LineEnd::CrLf ? 1 : 0);
  line.held = true;
  line.bytes = std::string_view(data + pos_, bytesEnd - pos_);
  from = pos_;
  const int stored = std::min(want_, kFieldCount - 1);
  for (int i = 0; i < stored; ++i) {
    const std::size_t at = ends[static_cast<std::size_t>(i)];
    line.items[static_cast<std::size_t>(i)] = std::string_view(data + from, at - from);
    from = at + 1;
  }
  if (stored == kFieldCount - 1) {
    line.items[kFieldCount - 1] = std::string_view(data + from, bytesEnd - from);
  }
  pos_ = lf + 1;
  return true;
}

void RecordLines::pass(const LinePass& rule) {
  if (findStart_ && !findLineStart()) return;
  // In a buffer no bigger than the bound, no item of a line it holds whole is over the bound.
  if (pos_ >= scanner_.held() || scanner_.capacity() > maxItem_) return;
  if (passWait_ > 0) {
    --passWait_;
    return;
  }
  // Only the lines that end before the span's end are gone over; the one that runs past it is
  // read by next, and the ones after it are not the span's.
  std::size_t to = scanner_.held();
  if (spanEnd_ - scanner_.base() < static_cast<long long>(to)) {
    to = static_cast<std::size_t>(std::max<long long>(spanEnd_ - scanner_.base(), 0));
  }
  if (to <= pos_) return;
  const ItemScanner::Skipped skipped = scanner_.skipPlainLines(pos_, to, rule);
  if (skipped.lines == 0) {
    passBackoff_ = std::min(2 * passBackoff_ + 1, kPassWaitMost);
    passWait_ = passBackoff_;
    return;
  }
  passBackoff_ = 0;
  pos_ = skipped.at;
  lineNumber_ += skipped.lines;
}

void splitItems(RecordLine& line) { line.items = splitRecordLine(line.bytes).items; }

}  // namespace quill
