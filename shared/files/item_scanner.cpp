// ItemScanner: the buffer and its reads, and the item ends handed out a group of bytes at a time.
#include "files/item_scanner.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/fault.h"

namespace quill {

ItemScanner::ItemScanner(int fd, std::string failure, std::string name, std::size_t chunk)
    : fd_(fd),
      failure_(std::move(failure)),
      name_(std::move(name)),
      chunk_(chunk),
      kind_(currentScan()),
      itemEnds_(itemEndScan(kind_)) {}

void ItemScanner::restartAt(std::size_t from) {
  scanFrom_ = std::min(from, end_);
  ends_ = Ends{};
  groupSpan_ = kScanBlock;
}

bool ItemScanner::scanGroup() {
  if (scanFrom_ >= end_) return false;
  const std::size_t span = std::min(groupSpan_, end_ - scanFrom_);
  itemEnds_(data() + scanFrom_, data() + scanFrom_ + span, masks_);
  ends_.at = scanFrom_;
  ends_.bits = masks_[0];
  ends_.next = masks_ + 1;
  ends_.last = masks_ + (span + kScanBlock - 1) / kScanBlock;
  scanFrom_ += span;
  groupSpan_ = std::min(2 * groupSpan_, kGroupBytes);
  return true;
}

bool ItemScanner::read(std::size_t keep) {
  if (buffer_.empty()) buffer_.resize(chunk_ + kScanBlock);
  if (keep > 0) {
    before_ = buffer_[keep - 1];
    std::memmove(buffer_.data(), buffer_.data() + keep, end_ - keep);
    base_ += static_cast<long long>(keep);
    end_ -= keep;
  }
  if (end_ == 0 && buffer_.size() > chunk_ + kScanBlock) {
    buffer_.resize(chunk_ + kScanBlock);
    buffer_.shrink_to_fit();
  } else if (capacity() - end_ < chunk_ / 2) {
    buffer_.resize(buffer_.size() + std::max(buffer_.size(), chunk_));
  }
  scanFrom_ = end_;
  ends_ = Ends{};
  groupSpan_ = kGroupBytes;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data() + end_, capacity() - end_);
    if (n > 0) {
      end_ += static_cast<std::size_t>(n);
      return true;
    }
    if (n == 0) return false;
    if (errno != EINTR) throw systemFault(failure_, name_, errno);
  }
}

}  // namespace quill
