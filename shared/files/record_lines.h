// RecordLines: the item reader line by line: an answer or field file, each line split into its
// items at the commas, with its number, its byte offset and its line end; memory bounded by the
// longest line it agrees to hold.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// The items of one record line.
inline constexpr int kLineItems = 10;

enum class LineEnd { CrLf, Lf, None };

struct RecordLine {
  long long number = 0;      // 1 for the first line
  long long offset = 0;      // of the line's first byte, 0 for the file's first
  long long nextOffset = 0;  // of the byte after its line end
  LineEnd end = LineEnd::CrLf;
  long long itemCount = 0;  // commas + 1
  // Where the first item longer than the bound began, or -1.
  long long longItemOffset = -1;
  // The line's bytes without its line end, and its items (as many as the reader was asked for;
  // splitItems gives the rest): valid when held.
  bool held = false;
  std::string_view bytes;
  std::array<std::string_view, kLineItems> items;
  // True when the line is a record the readers take as one: ten items, each within the bound.
  bool isRecord() const { return held && itemCount == kLineItems; }
};

// The lines that RecordLines::pass may go over without reading them: records of ten items,
// those ending in CR LF alone when `crlfOnly`, and, when `field` is 0 to 9, only those whose item
// `field` is not `value`.
struct LinePass {
  bool crlfOnly = false;
  int field = -1;
  std::string_view value;
};

class RecordLines {
 public:
  // Reads the open descriptor `fd` (not closed here) from its current offset. With `itemsWanted`
  // above 0, lines of at most ten items within `maxItem` bytes each are kept whole and their
  // first `itemsWanted` items are split out; with 0 no line is kept (the counts, ends and
  // overlong items are still found). Throws Fault on a failed read, naming `name`.
  RecordLines(int fd, std::string name, int itemsWanted, std::size_t maxItem);
  RecordLines(const RecordLines&) = delete;
  RecordLines& operator=(const RecordLines&) = delete;

  // Reads the next line into `line`; false at the end of the file. The views in `line` stay
  // valid until the next call.
  bool next(RecordLine& line);
  // Goes over the lines that `rule` lets pass, as far as the bytes read hold them whole, and
  // counts them: the next call of `next` reads the first line that the rule keeps (or the one
  // that runs past what is read). Lines where an item could be over the bound are kept.
  void pass(const LinePass& rule);
  // Bytes read from the file so far.
  long long bytesRead() const { return base_ + static_cast<long long>(end_); }

 private:
  // Reads more bytes after end_, keeping the line that begins at lineStart_ when it is held;
  // false at the end of the file.
  bool refill(RecordLine& line, bool& holding);

  int fd_;
  std::string name_;
  bool hold_;
  int want_;
  std::size_t maxItem_;
  std::vector<char> buffer_;
  long long base_ = 0;    // file offset of buffer_[0]
  std::size_t pos_ = 0;   // next unread byte
  std::size_t end_ = 0;   // end of the bytes read
  char lastDropped_ = 0;  // the last byte dropped from the buffer while not holding
  long long lineNumber_ = 0;
  // The separators of the block where the last line ended, at and after pos_.
  bool blockValid_ = false;
  std::size_t blockAt_ = 0;
  uint64_t blockCommas_ = 0;
  uint64_t blockLfs_ = 0;
  // After passes that went over no line, the next calls of pass are left out, more of them each
  // time (up to 63), so that a file of lines the rule keeps is read at about next's cost alone.
  int passWait_ = 0;
  int passBackoff_ = 0;
};

// Splits all ten items of a held line out of its bytes (after a reader that wanted fewer).
void splitItems(RecordLine& line);

}  // namespace quill
