// RecordFetcher: record lines read back from the answer file in an order of their own (a sort's),
// a batch at a time: each batch's lines are read in file order, in large reads, into a buffer of
// bounded size, then handed on in the batch's order.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// Where a record line lies in the answer file.
struct LinePlace {
  long long line = 0;
  long long offset = 0;    // of the line's first byte
  std::size_t length = 0;  // of the line without its line end
};

// Reads into `chunk`, in one read, the bytes of the file `fd` (named `name`) from the line
// places[order[k]] to the end of the last line of order[k..] that ends within `span` bytes of its
// start (`order`: places' lines by offset, rising). Returns the file offset where the bytes end.
// Throws Fault on a failed read, or when the file has become shorter.
long long readLinesFrom(int fd, const std::string& name, const std::vector<LinePlace>& places,
                        const std::vector<std::size_t>& order, std::size_t k, long long span,
                        std::string& chunk);

class RecordFetcher {
 public:
  // `each` gets every record given to add, in that order, with its line's bytes. `budget` bounds
  // the bytes of lines held at once (a longer line is held alone).
  RecordFetcher(int fd, std::string name, std::size_t budget,
                std::function<void(const LinePlace&, std::string_view)> each);

  // Throws Fault on a failed read.
  void add(const LinePlace& record);
  // Hands on what is left.
  void finish();

 private:
  void fetchBatch();

  int fd_;
  std::string name_;
  std::size_t budget_;
  std::function<void(const LinePlace&, std::string_view)> each_;
  std::vector<LinePlace> batch_;
  std::size_t batchBytes_ = 0;
  std::vector<std::size_t> at_;  // where each record of the batch is in held_
  std::string held_;
  std::string chunk_;
};

}  // namespace quill
