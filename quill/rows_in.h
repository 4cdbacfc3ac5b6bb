// RowReader: rows of UTF-8 values read from CSV (RFC 4180), TSV or JSON Lines input, each row
// placed at the input line where it begins. Memory stays bounded: a row of more than ten values,
// or a value longer than any answer can be, is refused as soon as it is seen.
#pragma once

#include <string>
#include <vector>

#include "rows_out.h"

namespace quill::cli {

class RowReader {
 public:
  // Reads `fd` (not closed here), named `name` in messages. A UTF-8 byte-order mark at the start
  // is skipped.
  RowReader(Format format, int fd, std::string name);
  RowReader(const RowReader&) = delete;
  RowReader& operator=(const RowReader&) = delete;

  // Reads the next row into `values` (and, for JSON Lines, its keys into `keys`, in the order
  // given); false at the end of the input. Blank lines are skipped. Throws Failure, placed at
  // the input line, for input that is not well formed.
  bool next(std::vector<std::string>& values, std::vector<std::string>& keys);
  // The input line where the last row began.
  long long line() const { return rowLine_; }
  const std::string& name() const { return name_; }

 private:
  int get();
  int peek();
  // Reads into the buffer after end_.
  void readMore();
  // Empties the buffer and reads into it; false at the end of the input.
  bool fill();
  [[noreturn]] void refuse(const std::string& what) const;
  void addChar(std::string& value, int c);
  bool nextDelimited(std::vector<std::string>& values, char separator, bool quoting);
  bool nextJson(std::vector<std::string>& values, std::vector<std::string>& keys);
  std::string jsonString();
  void skipJsonBlanks();

  Format format_;
  int fd_;
  std::string name_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  long long lineNow_ = 1;
  long long rowLine_ = 0;
};

// Values more than this per row are refused at once.
inline constexpr std::size_t kMostValues = 10;

}  // namespace quill::cli
