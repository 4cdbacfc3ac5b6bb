// RowReader: rows of values read from CSV (RFC 4180), TSV (plain or with backslash escapes) or
// JSON Lines (RFC 8259, one object a line) input, each row placed at the input line where it
// begins. Memory stays bounded: a row of more than kMostColumns values, a value longer than any
// answer can be, or a row longer than ten such values, is refused as soon as it is seen.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/input_encoding.h"
#include "core/rows_out.h"

namespace quill::cli {

// How the input is written beyond its format.
struct ReadOptions {
  char delimiter = ',';  // of CSV
  std::string encoding;  // of the input, through iconv; empty for UTF-8
};

class RowReader {
 public:
  // Reads `fd` (not closed here), named `name` in messages. A UTF-8 byte-order mark at the start
  // is skipped; a UTF-16 one makes the input UTF-16 whatever the options say.
  RowReader(Format format, int fd, std::string name, const ReadOptions& options = {});
  RowReader(const RowReader&) = delete;
  RowReader& operator=(const RowReader&) = delete;

  // Reads the next row into `values` (and, for JSON, its keys into `keys`, in the order given);
  // false at the end of the input. Blank lines are skipped. JSON is JSON Lines, or an array of
  // objects when its first byte is '['. JSON strings, keys too, are checked to be UTF-8 without
  // raw control bytes; a JSON number (also .5 and 1.), true or false gives its text, null an
  // empty value. Throws Failure, placed at the input line, for input that is not well formed.
  bool next(std::vector<std::string>& values, std::vector<std::string>& keys);
  // The input line where the last row began.
  long long line() const { return rowLine_; }
  const std::string& name() const { return name_; }
  // True when the input is decoded from another encoding than UTF-8.
  bool decoded() const { return decoder_ != nullptr; }

 private:
  int get();
  int peek();
  // True when no LF has come yet and none is in the rest of the buffer: a CR just read ends
  // the lines of a file whose line ends are lone CRs.
  bool loneCrLineEnds() const;
  // Reads into the buffer after end_.
  void readMore();
  // Empties the buffer and reads into it; false at the end of the input.
  bool fill();
  [[noreturn]] void refuse(const std::string& what) const;
  // As refuse, with the byte of the line where the fault begins.
  [[noreturn]] void refuseAt(long long byte, const std::string& what) const;
  void addChar(std::string& value, int c);
  std::string& newValue(std::vector<std::string>& values, const char* what);
  bool nextDelimited(std::vector<std::string>& values, char separator, bool quoting, bool escapes);
  bool nextJson(std::vector<std::string>& values, std::vector<std::string>& keys);
  void jsonString(std::string& out, const char* what);
  void jsonUtf8(std::string& out, int lead, const char* what);
  void jsonValue(std::string& out, const std::string& key);
  void jsonNumber(std::string& out, const std::string& key);
  void jsonWord(std::string& out, const char* word, const std::string& key);
  void jsonObject(std::vector<std::string>& values, std::vector<std::string>& keys);
  // Blanks, and in an array line ends too.
  void skipJsonBlanks();
  // The next element of an array of objects; false after its ']'.
  bool nextArrayElement();

  Format format_;
  int fd_;
  std::string name_;
  ReadOptions options_;
  std::unique_ptr<InputDecoder> decoder_;
  bool rawEof_ = false;  // the descriptor is at its end (decoder_ may hold bytes yet)
  enum class JsonShape { Unknown, Lines, Array, ArrayEnded };
  JsonShape jsonShape_ = JsonShape::Unknown;
  long long arrayElements_ = 0;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  long long lineNow_ = 1;
  long long lineByte_ = 0;  // the bytes of the current line read so far
  long long rowLine_ = 0;
  std::size_t rowBytes_ = 0;  // the bytes of the values of the current row
  bool sawLf_ = false;
};

// Values more than this per row are refused at once. A record has ten answers; wider rows are
// for a header that names columns to leave out.
inline constexpr std::size_t kMostColumns = 1000;

}  // namespace quill::cli
