// RecordLines: quill's reader of a data file, line by line. Each line comes with its number, its
// byte offsets, its line end (CR LF, a lone LF, or none at the end of the file), its item count
// (commas + 1) and where its first item over the bound begins; a line of at most ten items, each
// within the bound, is held whole and its items are split out. Memory stays bounded by the longest
// line held.
//
// On a malformed file it differs from the screens' item stream (item_stream.h), which takes items
// regardless of lines: here every line stands alone, so a line of more or fewer than ten items, a
// lone LF, a missing last line end or an overlong item is told of with its own line and never
// shifts the lines after it. Nothing is a fault but a failed read.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "files/item_scanner.h"

namespace quill {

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
  // splitItems gives the rest): valid when held. The reader's buffer holds at least kScanBlock
  // bytes after each item, which may be read (not trusted) past its end.
  bool held = false;
  std::string_view bytes;
  std::array<std::string_view, kFieldCount> items;
  // True when the line is a record the readers take as one: ten items, each within the bound.
  bool isRecord() const { return held && itemCount == kFieldCount; }
};

// The bytes of one read while no longer line is held.
inline constexpr std::size_t kRecordLinesChunk = 256 * 1024;

// A part of a file whose lines a reader reads alone: those that begin at offsets in [begin, end),
// read from the file's bytes before `fileEnd` (the rest of the file is as if it were not there).
// The first line is the one that begins at `begin` or, unless `atLineStart`, the first one after
// it (`begin` may lie in a line, which belongs to the part before). The lines are numbered on from
// `linesBefore`. Parts cut at any offsets, each read so, read the file's lines once each.
struct LineSpan {
  static constexpr long long kNoEnd = std::numeric_limits<long long>::max();
  long long begin = 0;
  long long end = kNoEnd;
  long long fileEnd = kNoEnd;
  bool atLineStart = false;
  long long linesBefore = 0;
  // A line longer than this is not held (so it is no record to the reader), which bounds the
  // memory of readers on many threads; a reader in turn reads it.
  long long holdMost = kNoEnd;
};

class RecordLines {
 public:
  // Reads the open descriptor `fd` (not closed here) from its current offset. With `itemsWanted`
  // above 0, lines of at most ten items within `maxItem` bytes each are kept whole and their
  // first `itemsWanted` items are split out; with 0 no line is kept (the counts, ends and
  // overlong items are still found). Reads `chunk` bytes at a time (a fuzz target asks for fewer,
  // to reach the buffer's edge in a small file). Throws Fault on a failed read, naming `name`.
  RecordLines(int fd, std::string name, int itemsWanted, std::size_t maxItem,
              std::size_t chunk = kRecordLinesChunk);
  // As above, for the lines of `span` alone, read with pread: the descriptor's offset is left
  // as it is, so that readers of several parts can share it on several threads.
  RecordLines(int fd, std::string name, int itemsWanted, std::size_t maxItem, const LineSpan& span,
              std::size_t chunk = kRecordLinesChunk);
  RecordLines(const RecordLines&) = delete;
  RecordLines& operator=(const RecordLines&) = delete;

  // Reads the next line into `line`; false at the end of the file. The views in `line` stay
  // valid until the next call.
  bool next(RecordLine& line);
  // Goes over the lines that `rule` lets pass (see LinePass), as far as the bytes read hold them
  // whole, and counts them: the next call of `next` reads the first line that the rule keeps (or
  // the one that runs past what is read). Lines where an item could be over the bound are kept.
  void pass(const LinePass& rule);
  // Bytes read from the file so far.
  long long bytesRead() const { return scanner_.bytesRead(); }
  // The number of the last line read or gone over (linesBefore before the first).
  long long lineNumber() const { return lineNumber_; }

 private:
  // Reads more of the file, keeping the line that begins at file offset `lineStart` when
  // `holding`; false at the end of the file.
  bool readMore(long long lineStart, bool holding);
  // Reads the line at pos_ into `line` when it is a record whose line end is among the bytes
  // held; false (and nothing taken) for any other line.
  bool nextRecord(RecordLine& line);
  // Goes to the first line that begins at or after the span's begin; false when none begins
  // before its end.
  bool findLineStart();

  ItemScanner scanner_;
  bool hold_;
  int want_;
  std::size_t maxItem_;
  std::size_t pos_ = 0;  // the next unread byte of the scanner's
  long long lineNumber_ = 0;
  long long spanEnd_ = LineSpan::kNoEnd;  // lines beginning here or after are not read
  long long holdMost_ = LineSpan::kNoEnd;
  bool findStart_ = false;  // the first line is still to be found
  // After passes that went over no line, the next calls of pass are left out, more of them each
  // time (up to 63), so that a file of lines the rule keeps is read at about next's cost alone.
  int passWait_ = 0;
  int passBackoff_ = 0;
};

// Splits all ten items of a held line out of its bytes (after a reader that wanted fewer).
void splitItems(RecordLine& line);

}  // namespace quill
