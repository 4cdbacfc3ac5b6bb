// The rows of sorted records, made on threads in batches and written in order.
#include "core/sorted_rows.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include "core/split_answers.h"

namespace quill::cli {
namespace {

// The most bytes of one read of the answer file: lines of the batch within this span of one
// another are read together.
constexpr long long kReadSpan = 256 << 10;

// Calls `work` with 0 to count - 1, each on a thread of its own (0 on this one), and waits for
// them all; where no thread can be started, this one does the work. Rethrows the first failure.
void onThreads(std::size_t count, const std::function<void(std::size_t)>& work) {
  std::vector<std::exception_ptr> failures(count);
  const auto guarded = [&](std::size_t i) {
    try {
      work(i);
    } catch (...) {
      failures[i] = std::current_exception();
    }
  };
  std::vector<bool> started(count, false);
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 1; i < count; ++i) {
      try {
        threads.emplace_back(guarded, i);
        started[i] = true;
      } catch (const std::system_error&) {
        break;
      }
    }
    guarded(0);
    for (std::size_t i = 1; i < count; ++i) {
      if (!started[i]) guarded(i);
    }
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace

SortedRows::SortedRows(int fd, std::string answerFile, std::size_t budget, int threads,
                       RowWriter& writer, Output& out, std::size_t leastPart)
    : fd_(fd),
      answerFile_(std::move(answerFile)),
      threads_(static_cast<std::size_t>(std::max(threads, 1))),
      leastPart_(std::max<std::size_t>(leastPart, 1)),
      threaded_(threads_ > 1 && budget / 3 >= 2 * leastPart_),
      batchBytes_(threaded_ ? budget / 3 : budget),
      writer_(writer),
      out_(out),
      rowsBefore_(writer.nextRowNumber() - 1),
      inPart_(threads_),
      reads_(threads_),
      made_(threads_),
      longLines_(threads_) {}

SortedRows::~SortedRows() = default;

void SortedRows::add(const LinePlace& record) {
  if (!filling_.empty() && fillingBytes_ + record.length > batchBytes_) handOver();
  filling_.push_back(record);
  fillingBytes_ += record.length;
}

void SortedRows::finish() {
  if (!filling_.empty()) handOver();
  awaitWriter();
}

void SortedRows::awaitWriter() {
  if (writing_.joinable()) writing_.join();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

std::size_t SortedRows::partsFor(std::size_t bytes) const {
  return std::clamp<std::size_t>(bytes / leastPart_, 1, threads_);
}

void SortedRows::handOver() {
  awaitWriter();
  const bool threaded = threaded_ && partsFor(fillingBytes_) > 1;
  batch_.swap(filling_);
  filling_.clear();
  fillingBytes_ = 0;
  if (!threaded) return writeBatch();
  try {
    writing_ = std::jthread([this] {
      try {
        writeBatch();
      } catch (...) {
        failure_ = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    writeBatch();  // no thread to be had: this one writes it
  }
}

void SortedRows::readPart(std::size_t part, std::size_t parts, long long lo, long long hi) {
  std::vector<std::size_t>& lines = inPart_[part];
  lines.clear();
  // Each part of the file the same length: the lines of a sorted batch lie all over it.
  const long long span = (hi - lo) / static_cast<long long>(parts) + 1;
  for (std::size_t i = 0; i < batch_.size(); ++i) {
    if (static_cast<std::size_t>((batch_[i].offset - lo) / span) == part) lines.push_back(i);
  }
  std::sort(lines.begin(), lines.end(),
            [&](std::size_t a, std::size_t b) { return batch_[a].offset < batch_[b].offset; });
  std::string& chunk = reads_[part];
  long long chunkStart = 0;
  long long chunkEnd = 0;  // the bytes of chunk are [chunkStart, chunkEnd) of the file
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const LinePlace& r = batch_[lines[k]];
    const long long end = r.offset + static_cast<long long>(r.length);
    if (r.offset < chunkStart || end > chunkEnd) {
      chunkEnd = readLinesFrom(fd_, answerFile_, batch_, lines, k, kReadSpan, chunk);
      chunkStart = r.offset;
    }
    std::copy_n(chunk.data() + (r.offset - chunkStart), r.length, held_.data() + at_[lines[k]]);
  }
}

void SortedRows::makeRows(std::size_t part, std::size_t parts) {
  const std::size_t from = batch_.size() * part / parts;
  const std::size_t to = batch_.size() * (part + 1) / parts;
  std::string& made = made_[part];
  made.clear();
  longLines_[part].clear();
  RowWriter writer(writer_, made);
  writer.numberNextRow(rowsBefore_ + static_cast<long long>(from) + 1);
  RecordLine record;
  for (std::size_t i = from; i < to; ++i) {
    const LinePlace& r = batch_[i];
    if (r.length > kLongRowLine) {
      longLines_[part].emplace_back(made.size(), i);
      writer.numberNextRow(rowsBefore_ + static_cast<long long>(i) + 2);
      continue;
    }
    record.bytes = std::string_view(held_.data() + at_[i], r.length);
    splitAnswers(record);
    writer.row(r.line, record.items);
  }
}

void SortedRows::writeBatch() {
  at_.resize(batch_.size());
  long long lo = batch_.front().offset;
  long long hi = lo;
  std::size_t size = 0;
  for (std::size_t i = 0; i < batch_.size(); ++i) {
    at_[i] = size;
    size += batch_[i].length;
    lo = std::min(lo, batch_[i].offset);
    hi = std::max(hi, batch_[i].offset);
  }
  if (held_.size() < size) held_.resize(size);
  const std::size_t parts = threaded_ ? std::min(partsFor(size), batch_.size()) : 1;
  onThreads(parts, [&](std::size_t part) { readPart(part, parts, lo, hi); });
  RecordLine record;
  if (parts == 1) {
    // On this thread: each row straight to the output, as it was before threads.
    for (std::size_t i = 0; i < batch_.size(); ++i) {
      record.bytes = std::string_view(held_.data() + at_[i], batch_[i].length);
      splitAnswers(record);
      writer_.row(batch_[i].line, record.items);
    }
    rowsBefore_ += static_cast<long long>(batch_.size());
    return;
  }
  onThreads(parts, [&](std::size_t part) { makeRows(part, parts); });
  for (std::size_t part = 0; part < parts; ++part) {
    const std::string& made = made_[part];
    std::size_t written = 0;
    for (const auto& [place, i] : longLines_[part]) {
      out_.write(std::string_view(made).substr(written, place - written));
      written = place;
      record.bytes = std::string_view(held_.data() + at_[i], batch_[i].length);
      splitAnswers(record);
      writer_.numberNextRow(rowsBefore_ + static_cast<long long>(i) + 1);
      writer_.row(batch_[i].line, record.items);
    }
    out_.write(std::string_view(made).substr(written));
  }
  rowsBefore_ += static_cast<long long>(batch_.size());
  writer_.numberNextRow(rowsBefore_ + 1);
}

}  // namespace quill::cli
