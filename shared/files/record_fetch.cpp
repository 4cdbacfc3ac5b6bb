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

constexpr long long kChunk = 1 << 20;

}  // namespace

RecordFetcher::RecordFetcher(int fd, std::string name, std::size_t budget,
                             std::function<void(const LinePlace&, std::string_view)> each)
    : fd_(fd), name_(std::move(name)), budget_(budget), each_(std::move(each)) {}

void RecordFetcher::add(const LinePlace& record) {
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
    if (r.offset < chunkStart || end > chunkEnd) {
      // One read from this line to the last line of the batch within a chunk's length of it.
      long long readEnd = end;
      for (std::size_t j = k + 1; j < order.size(); ++j) {
        const LinePlace& next = batch_[order[j]];
        const long long nextEnd = next.offset + static_cast<long long>(next.length);
        if (nextEnd - r.offset > kChunk) break;
        readEnd = nextEnd;
      }
      chunk_.resize(static_cast<std::size_t>(readEnd - r.offset));
      if (readAt(fd_, chunk_.data(), chunk_.size(), r.offset, "cannot read", name_) <
          chunk_.size()) {
        throw Fault("the answer file " + quotedName(name_) + " became shorter meanwhile");
      }
      chunkStart = r.offset;
      chunkEnd = readEnd;
    }
    at_[order[k]] = held_.size();
    held_.append(chunk_, static_cast<std::size_t>(r.offset - chunkStart), r.length);
  }
  for (std::size_t i = 0; i < batch_.size(); ++i) {
    each_(batch_[i], std::string_view(held_).substr(at_[i], batch_[i].length));
  }
  batch_.clear();
  batchBytes_ = 0;
}

}  // namespace quill
