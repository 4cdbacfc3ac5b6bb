// LineIndex: line ends found with memchr over blocks read by pread.
#include "view/line_index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "base/fault.h"
#include "files/checked_calls.h"

namespace quill::cli {
namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;
// The first read of a search for a few lines (a screenful): what a window's rows take on most
// files, without a megabyte's page faults before the first screen.
constexpr long long kFirstRead = 16 << 10;

}  // namespace

LineIndex::LineIndex(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

bool LineIndex::extendBy(long long bytes) {
  // Not cleared first: only the bytes that a read brought are looked at, and only the pages a
  // read touches are ever faulted in.
  static thread_local const std::unique_ptr<char[]> block(new char[kBlock]);
  const long long stop = bytes < 0 ? -1 : scanned_ + bytes;
  while (!atEnd_ && (stop < 0 || scanned_ < stop)) {
    const std::size_t want =
        stop < 0 ? kBlock : static_cast<std::size_t>(std::min<long long>(kBlock, stop - scanned_));
    const std::size_t n =
        readAt(fd_, block.get(), want, scanned_, "cannot read answer file", name_);
    if (n == 0) {
      atEnd_ = true;
      fileEnd_ = scanned_;
      break;
    }
    const char* p = block.get();
    const char* const last = p + n;
    while (p < last) {
      const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(last - p));
      if (lf == nullptr) break;
      p = static_cast<const char*>(lf) + 1;
      starts_.push_back(static_cast<std::uint64_t>(scanned_ + (p - block.get())));
    }
    scanned_ += static_cast<long long>(n);
  }
  return !atEnd_;
}

void LineIndex::extendTo(long long lines) {
  // Small reads first, each twice the one before, up to a block.
  long long step = kFirstRead;
  while (!atEnd_ && (lines < 0 || this->lines() < lines)) {
    extendBy(step);
    step = std::min(2 * step, static_cast<long long>(kBlock));
  }
}

long long LineIndex::fileSize() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw systemFault("cannot read answer file", name_, errno);
  return static_cast<long long>(st.st_size);
}

bool LineIndex::reopenEnd() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw systemFault("cannot read answer file", name_, errno);
  if (st.st_size < scanned_) return false;
  if (st.st_size > scanned_) atEnd_ = false;
  return true;
}

long long LineIndex::lineOf(long long offset) const {
  const auto after =
      std::upper_bound(starts_.begin(), starts_.end(), static_cast<std::uint64_t>(offset));
  return static_cast<long long>(after - starts_.begin()) - 1;
}

void LineIndex::read(long long from, long long to, std::string& out) const {
  out.resize(static_cast<std::size_t>(std::max<long long>(0, to - from)));
  // Fewer bytes where the file was cut short meanwhile.
  out.resize(readAt(fd_, out.data(), out.size(), from, "cannot read answer file", name_));
}

std::string LineIndex::textPrefix(long long i, std::size_t limit) const {
  const long long from = begin(i);
  const long long to = end(i);
  std::string text;
  read(from, from + std::min<long long>(to - from, static_cast<long long>(limit)), text);
  if (static_cast<long long>(text.size()) == to - from) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
  }
  return text;
}

std::string LineIndex::text(long long i) const {
  return textPrefix(i, static_cast<std::size_t>(end(i) - begin(i)));
}

void LineIndex::lineChanged(long long i, long long delta) {
  for (std::size_t k = static_cast<std::size_t>(i) + 1; k < starts_.size(); ++k) {
    starts_[k] = static_cast<std::uint64_t>(static_cast<long long>(starts_[k]) + delta);
  }
  scanned_ += delta;
  fileEnd_ += delta;
}

void LineIndex::lineRemoved(long long i) {
  const long long length = end(i) - begin(i);
  starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  for (std::size_t k = static_cast<std::size_t>(i) + 1; k < starts_.size(); ++k)
    starts_[k] -= static_cast<std::uint64_t>(length);
  scanned_ -= length;
  fileEnd_ -= length;
}

void LineIndex::lineInserted(long long i, long long length) {
  const std::uint64_t at = starts_[static_cast<std::size_t>(i)];
  starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(i) + 1, at);
  for (std::size_t k = static_cast<std::size_t>(i) + 1; k < starts_.size(); ++k)
    starts_[k] += static_cast<std::uint64_t>(length);
  scanned_ += length;
  fileEnd_ += length;
}

}  // namespace quill::cli
