// OrderedChunks: one pass over a file's bytes on several threads. The bytes [0, size) are cut
// into chunks of a fixed length; each is handed to `work` on one of the threads, and the results
// come back strictly in file order, as one reader would have made them. At most four chunks for
// each thread are being worked on or waiting to be taken at once, so memory stays bounded
// whatever the size.
//
// A chunk's work reads the lines that begin in it (RecordLines with a LineSpan of the chunk's
// begin and end), so each line is read by one chunk and line numbers are the sum of the lines
// of the chunks before. A result not taken (the taker stopped early, or threw) is dropped: the
// destructor tells the threads to stop, and waits for them.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quill {

// The processors this process may run on (its affinity), at least 1.
int usableProcessors();

// How a pass over a file is cut: below `threadsFrom` bytes, or with one thread, one reader does
// it all, as before threads; else `threads` threads take chunks of `chunkBytes`.
struct ChunkPlan {
  int threads = 1;
  long long chunkBytes = 0;
  long long threadsFrom = 0;
  // Whether a file of `size` bytes is read in chunks.
  bool chunked(long long size) const {
    return threads > 1 && chunkBytes > 0 && size >= threadsFrom && size > chunkBytes;
  }
};

// The plan for a pass on this machine: a thread for each usable processor (up to 8), chunks of
// 1 MiB, from 8 MiB on (a smaller file takes about a millisecond on one thread).
ChunkPlan defaultChunkPlan();

template <class Result>
class OrderedChunks {
 public:
  struct Chunk {
    std::size_t index = 0;
    long long begin = 0;
    long long end = 0;
  };
  using Work = std::function<Result(const Chunk&)>;
  // The bytes a result holds.
  using Weigh = std::function<std::size_t(const Result&)>;

  // Starts `threads` threads on the chunks of [0, size), `chunkBytes` each (the last shorter).
  // With `weigh`, no chunk is started ahead of the next one to be taken while the results done
  // and not yet taken hold more than `heldMost` bytes.
  OrderedChunks(long long size, long long chunkBytes, int threads, Work work, Weigh weigh = {},
                std::size_t heldMost = 0)
      : size_(size),
        chunkBytes_(std::max<long long>(chunkBytes, 1)),
        count_(static_cast<std::size_t>((size + chunkBytes_ - 1) / chunkBytes_)),
        window_(4 * static_cast<std::size_t>(std::max(threads, 1))),
        work_(std::move(work)),
        weigh_(std::move(weigh)),
        heldMost_(heldMost),
        slots_(window_) {
    const int started = static_cast<int>(std::min<std::size_t>(std::max(threads, 1), count_));
    threads_.reserve(static_cast<std::size_t>(started));
    for (int t = 0; t < started; ++t) {
      try {
        threads_.emplace_back([this] { run(); });
      } catch (const std::system_error&) {
        break;  // as many as there are: with none, next() works on each chunk itself
      }
    }
  }
  OrderedChunks(const OrderedChunks&) = delete;
  OrderedChunks& operator=(const OrderedChunks&) = delete;
  ~OrderedChunks() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    startable_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  std::size_t count() const { return count_; }

  // The next chunk's result in file order (blocking until it is done); nullopt after the last.
  // A work that threw rethrows here, in its chunk's place.
  std::optional<Result> next() {
    if (taken_ == count_) return std::nullopt;
    if (threads_.empty()) return work_(chunkAt(taken_++));
    Slot& slot = slots_[taken_ % window_];
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return slot.done; });
    slot.done = false;
    held_ -= slot.weight;
    std::exception_ptr failure = std::exchange(slot.failure, nullptr);
    std::optional<Result> result = std::move(slot.result);
    slot.result.reset();
    ++taken_;
    lock.unlock();
    startable_.notify_all();
    if (failure) std::rethrow_exception(failure);
    return result;
  }

  // True once the pass is being given up: a long work may stop early (its result is dropped).
  bool stopping() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
  }

 private:
  struct Slot {
    bool done = false;
    std::optional<Result> result;
    std::exception_ptr failure;
    std::size_t weight = 0;
  };

  Chunk chunkAt(std::size_t index) const {
    const long long begin = static_cast<long long>(index) * chunkBytes_;
    return {index, begin, std::min(size_, begin + chunkBytes_)};
  }

  void run() {
    for (;;) {
      std::size_t index;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        startable_.wait(lock, [&] {
          return stopping_ || started_ == count_ ||
                 (started_ < taken_ + window_ && (held_ <= heldMost_ || started_ == taken_));
        });
        if (stopping_ || started_ == count_) return;
        index = started_++;
      }
      const Chunk chunk = chunkAt(index);
      std::optional<Result> result;
      std::exception_ptr failure;
      std::size_t weight = 0;
      try {
        result.emplace(work_(chunk));
        if (weigh_) weight = weigh_(*result);
      } catch (...) {
        failure = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        Slot& slot = slots_[index % window_];
        slot.result = std::move(result);
        slot.failure = failure;
        slot.weight = weight;
        slot.done = true;
        held_ += weight;
      }
      done_.notify_all();
    }
  }

  const long long size_;
  const long long chunkBytes_;
  const std::size_t count_;
  const std::size_t window_;
  Work work_;
  Weigh weigh_;
  const std::size_t heldMost_;
  mutable std::mutex mutex_;
  std::condition_variable startable_;  // a chunk may be started, or the pass is stopping
  std::condition_variable done_;       // a chunk's result is in its slot
  std::vector<Slot> slots_;            // chunk i's in slot i % window_
  std::size_t started_ = 0;
  std::size_t taken_ = 0;  // written by the taker alone, under the lock
  std::size_t held_ = 0;   // the weight of the results done and not taken
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace quill
