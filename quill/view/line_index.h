// LineIndex: where each line of an open answer file begins, found as far as it is asked for
// and no further, 8 bytes a line; and the lines' bytes read back by their number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quill::cli {

class LineIndex {
 public:
  // Indexes the open descriptor `fd` (read with pread; not closed here). `name` names the file in
  // faults.
  LineIndex(int fd, std::string name);

  // Finds line ends until `lines` whole lines are known or the file ends. Throws Fault.
  void extendTo(long long lines);
  // Finds line ends for up to `bytes` more bytes; false once the end of the file is reached.
  bool extendBy(long long bytes);
  // Finds every line end up to the file's end as it is now.
  void extendAll() { extendTo(-1); }
  // Looks past the end found before: lines appended since are found as they are asked for.
  // Returns false when the file is now shorter than what was indexed (cut short): then the
  // index must be made anew.
  bool reopenEnd();

  // The whole lines (ended by LF) found so far.
  long long lines() const { return static_cast<long long>(starts_.size()) - 1; }
  // The bytes looked at for line ends so far, and the file's size now. Throws Fault.
  long long scanned() const { return scanned_; }
  long long fileSize() const;
  // True when the index reached the end of the file as it was when last looked at.
  bool complete() const { return atEnd_; }
  // The bytes after the last whole line at the file's end (a line still being written, or cut
  // off); only when complete().
  long long halfLineBytes() const { return atEnd_ ? fileEnd_ - starts_.back() : 0; }
  // Line `i` (0 for the first) spans [begin(i), begin(i + 1)), its line end included.
  long long begin(long long i) const {
    return static_cast<long long>(starts_[static_cast<std::size_t>(i)]);
  }
  long long end(long long i) const { return begin(i + 1); }
  // The line that holds byte `offset` (one within the lines found).
  long long lineOf(long long offset) const;
  // Reads bytes [from, to) of the file into `out`. Throws Fault.
  void read(long long from, long long to, std::string& out) const;
  // The bytes of line `i` without its line end (CR LF or LF). Throws Fault.
  std::string text(long long i) const;
  // The first `limit` bytes of line `i` (without its line end when they reach it).
  std::string textPrefix(long long i, std::size_t limit) const;

  // A line's length changed by `delta` bytes (a rewrite of line `i` that this program made):
  // the lines after it move.
  void lineChanged(long long i, long long delta);
  // Line `i` is gone; the lines after it move back.
  void lineRemoved(long long i);
  // A line of `length` bytes (its line end included) was put in before line `i`.
  void lineInserted(long long i, long long length);
  // The file this index reads from, after a rewrite that this program made put another file in
  // its place with the lines as the index now has them.
  void setDescriptor(int fd) { fd_ = fd; }

  // Memory the index holds, in bytes.
  std::size_t memoryUsed() const { return starts_.capacity() * sizeof(std::uint64_t); }

 private:
  int fd_;
  std::string name_;
  std::vector<std::uint64_t> starts_{0};  // starts_[i]: where line i begins; one past the last
  long long scanned_ = 0;                 // bytes looked at for line ends
  long long fileEnd_ = 0;                 // where the file ended when the end was reached
  bool atEnd_ = false;
};

}  // namespace quill::cli
