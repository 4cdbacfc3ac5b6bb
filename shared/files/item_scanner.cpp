// ItemScanner: the buffer and its reads, and the item ends handed out a group of bytes at a time.
#include "files/item_scanner.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/fault.h"

namespace quill {
namespace {

// The buffer of the last ranged scanner of this thread that kept its first size: a thread that
// reads one chunk after another reuses it, its pages already there.
thread_local std::vector<char> tSpareBuffer;

}  // namespace

// Keeps a sliding window of a file in one buffer and finds item ends in it group by group. read()
// drops what the reader is done with, moves the rest to the front and appends new bytes;
// scanGroup() then fills masks_, which ends_ points into. A scanner made with a range uses pread
// and borrows the thread's spare buffer.
ItemScanner::ItemScanner(int fd, std::string failure, std::string name, std::size_t chunk)
    : fd_(fd),
      failure_(std::move(failure)),
      name_(std::move(name)),
      chunk_(chunk),
      kind_(currentScan()),
      itemEnds_(itemEndScan(kind_)) {}

ItemScanner::ItemScanner(int fd, std::string failure, std::string name, std::size_t chunk,
                         long long from, long long to)
    : ItemScanner(fd, std::move(failure), std::move(name), chunk) {
  base_ = from;
  // A `to` below `from` becomes an empty range; a readTo_ of zero or more is what selects pread.
  readTo_ = std::max(from, to);
  if (tSpareBuffer.size() == chunk_ + kScanBlock) buffer_.swap(tSpareBuffer);
}

ItemScanner::~ItemScanner() {
  if (readTo_ >= 0 && buffer_.size() == chunk_ + kScanBlock) tSpareBuffer.swap(buffer_);
}

void ItemScanner::restartAt(std::size_t from) {
  // The first group after a restart is one block, and each later one doubles up to kGroupBytes.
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
  // Rounded up, so a span of one block and one byte has two masks.
  ends_.last = masks_ + (span + kScanBlock - 1) / kScanBlock;
  scanFrom_ += span;
  groupSpan_ = std::min(2 * groupSpan_, kGroupBytes);
  return true;
}

bool ItemScanner::read(std::size_t keep) {
  if (buffer_.empty()) buffer_.resize(chunk_ + kScanBlock);
  if (keep > 0) {
    // Saved first, as the move overwrites it.
    before_ = buffer_[keep - 1];
    std::memmove(buffer_.data(), buffer_.data() + keep, end_ - keep);
    base_ += static_cast<long long>(keep);
    end_ -= keep;
  }
  if (end_ == 0 && buffer_.size() > chunk_ + kScanBlock) {
    buffer_.resize(chunk_ + kScanBlock);
    buffer_.shrink_to_fit();
  } else if (capacity() - end_ < chunk_ / 2) {
    // At least doubles the buffer, since a read with no room would return 0 and pass for the end
    // of the file.
    buffer_.resize(buffer_.size() + std::max(buffer_.size(), chunk_));
  }
  // Scanning resumes at the new bytes: ends in the kept bytes that were not yet handed out are
  // dropped unless restartAt goes back for them.
  scanFrom_ = end_;
  ends_ = Ends{};
  groupSpan_ = kGroupBytes;
  for (;;) {
    std::size_t room = capacity() - end_;
    ssize_t n;
    if (readTo_ >= 0) {
      const long long at = bytesRead();
      room =
          static_cast<std::size_t>(std::min<long long>(static_cast<long long>(room), readTo_ - at));
      if (room == 0) return false;
      n = ::pread(fd_, buffer_.data() + end_, room, at);
    } else {
      n = ::read(fd_, buffer_.data() + end_, room);
    }
    if (n > 0) {
      end_ += static_cast<std::size_t>(n);
      return true;
    }
    if (n == 0) return false;
    if (errno != EINTR) throw systemFault(failure_, name_, errno);
  }
}

}  // namespace quill
