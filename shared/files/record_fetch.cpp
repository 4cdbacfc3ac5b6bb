// Fetching record lines a batch at a time, in file order.
#include "files/record_fetch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <numeric>

#include "base/fault.h"
#include "files/checked_calls.h"

namespace quill {
namespace {

// Span, in bytes, of one read: 1 << 20 is 1048576. Lines that lie close together share a read, and
// the bytes between them are read too and left unused.
constexpr long long kChunk = 1 << 20;

}  // namespace

long long readLinesFrom(int fd, const std::string& name, const std::vector<LinePlace>& places,
                        const std::vector<std::size_t>& order, std::size_t k, long long span,
                        std::string& chunk) {
  const LinePlace& first = places[order[k]];
  long long readEnd = first.offset + static_cast<long long>(first.length);
  for (std::size_t j = k + 1; j < order.size(); ++j) {
    const LinePlace& next = places[order[j]];
    const long long nextEnd = next.offset + static_cast<long long>(next.length);
    // The first line is never tested against the span, so one longer than it is still read whole.
    // With first.offset 1000 and span 500, a line ending at 1500 is taken and one ending at 1501
    // stops the loop.
    if (nextEnd - first.offset > span) break;
    readEnd = nextEnd;
  }
  chunk.resize(static_cast<std::size_t>(readEnd - first.offset));
  if (readAt(fd, chunk.data(), chunk.size(), first.offset, "cannot read", name) < chunk.size()) {
    throw Fault("the answer file " + quotedName(name) + " became shorter meanwhile");
  }
  return readEnd;
}

RecordFetcher::RecordFetcher(int fd, std::string name, std::size_t budget,
                             std::function<void(const LinePlace&, std::string_view)> each)
    : fd_(fd), name_(std::move(name)), budget_(budget), each_(std::move(each)) {}

void RecordFetcher::add(const LinePlace& record) {
  // Tested before the record joins: with a budget of 100, lengths 60 and 50 go into two batches.
  // An empty batch takes a record of any length.
  if (!batch_.empty() && batchBytes_ + record.length > budget_) fetchBatch();
  batch_.push_back(record);
  batchBytes_ += record.length;
}

void RecordFetcher::finish() {
  if (!batch_.empty()) fetchBatch();
}

void RecordFetcher::fetchBatch() {
  std::vector<std::size_t> order(batch_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Only the indices are sorted; batch_ keeps the order of the add calls, which the hand-over
  // below relies on.
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return batch_[a].offset < batch_[b].offset; });
  held_.clear();
  held_.reserve(batchBytes_);
  at_.assign(batch_.size(), 0);
  long long chunkStart = 0;
  long long chunkEnd = 0;  // the bytes of chunk_ are [chunkStart, chunkEnd) of the file
  for (std::size_t k = 0; k < order.size(); ++k) {
    const LinePlace& r = batch_[order[k]];
    const long long end = r.offset + static_cast<long long>(r.length);
    // With chunk_ holding [1000, 5000), a line at 4000 of length 500 is copied from it, while one
    // ending at 5200 starts a new read at its own offset.
    if (r.offset < chunkStart || end > chunkEnd) {
      chunkEnd = readLinesFrom(fd_, name_, batch_, order, k, kChunk, chunk_);
      chunkStart = r.offset;
    }
    at_[order[k]] = held_.size();
    held_.append(chunk_, static_cast<std::size_t>(r.offset - chunkStart), r.length);
  }
  // The views point into held_, which the next batch overwrites, so `each` must copy what it wants
  // to keep.
  for (std::size_t i = 0; i < batch_.size(); ++i) {
    each_(batch_[i], std::string_view(held_).substr(at_[i], batch_[i].length));
  }
  batch_.clear();
  batchBytes_ = 0;
}

}  // namespace quill
