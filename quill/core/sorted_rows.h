// SortedRows: the rows of records in a sort's order, made on threads and written in that order.
// The records come a batch at a time, their lines' bytes within a third of a budget (a longer line
// alone), and each batch is written on a thread of its own while the next one is gathered; the
// rows made take about another third. A batch's lines
// are read on the threads, each reading those that lie in its part of the file, in file order and
// in large reads; then each thread makes the rows of its part of the batch (in the sort's order)
// into a buffer of its own, and the buffers are written out in turn. A line of more than
// kLongRowLine bytes is left to the command's own writer in its turn, which writes a long answer
// out as it grows.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/output.h"
#include "core/rows_out.h"
#include "files/record_fetch.h"

namespace quill::cli {

inline constexpr std::size_t kLongRowLine = std::size_t{64} << 10;
// The least bytes of lines for a thread of their own. Where a third of the budget would not give
// two threads that much (a small memory bound), batches of the whole budget are read and written
// on the thread that gathers them, each row straight to the output, as threads would cost more
// than they save.
inline constexpr std::size_t kLeastPartBytes = std::size_t{128} << 10;

class SortedRows {
 public:
  // Rows of the lines of the open answer file `fd` (named `answerFile` in messages), made as
  // `writer` makes them and written with it to `out`, on up to `threads` threads (1: on this
  // one), each with at least `leastPart` bytes of lines.
  SortedRows(int fd, std::string answerFile, std::size_t budget, int threads, RowWriter& writer,
             Output& out, std::size_t leastPart = kLeastPartBytes);
  // Waits for the batch being written; what is not written then is dropped.
  ~SortedRows();
  SortedRows(const SortedRows&) = delete;
  SortedRows& operator=(const SortedRows&) = delete;

  // The next record in order. Throws Fault on a failed read or write.
  void add(const LinePlace& record);
  // Writes what is left.
  void finish();

 private:
  // Waits for the batch being written; rethrows what its writing threw.
  void awaitWriter();
  // Writes the batch gathered, on a thread, once the one before it is written.
  void handOver();
  // The parts a batch of `bytes` of lines is cut into, one for each thread.
  std::size_t partsFor(std::size_t bytes) const;
  // Reads batch_'s lines and writes their rows, in order, to out_.
  void writeBatch();
  // Reads the batch's lines that begin in part `part` of `parts` of [lo, hi] into held_.
  void readPart(std::size_t part, std::size_t parts, long long lo, long long hi);
  // Makes the rows of part `part` of `parts` of the batch into made_[part].
  void makeRows(std::size_t part, std::size_t parts);

  int fd_;
  std::string answerFile_;
  std::size_t threads_;
  std::size_t leastPart_;
  bool threaded_;
  std::size_t batchBytes_;  // the most bytes of lines in a batch (a longer line alone)
  RowWriter& writer_;
  Output& out_;
  long long rowsBefore_;  // rows written before this one's first, and of its batches written
  std::vector<LinePlace> filling_;  // the batch being gathered
  std::size_t fillingBytes_ = 0;
  std::vector<LinePlace> batch_;  // the batch being written
  std::vector<std::size_t> at_;   // where each line of the batch is in held_
  std::string held_;
  std::vector<std::vector<std::size_t>> inPart_;  // the batch's lines in each part of the file
  std::vector<std::string> reads_;                // each part's read buffer
  std::vector<std::string> made_;                 // each part's rows
  // Per part of the batch: where in made_ a long line's row goes, and the line.
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> longLines_;
  std::exception_ptr failure_;  // of the batch written last
  std::jthread writing_;        // writing batch_; joined before the members it uses go
};

}  // namespace quill::cli
