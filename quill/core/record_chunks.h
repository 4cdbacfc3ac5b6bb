// A pass over the records of a big answer file in chunks on threads (OrderedChunks), as find,
// tally and stats make it: each chunk's lines gone over by a reader of its own, the chunks' parts
// taken in file order, and the one reader going on from where the chunks stop (a line that is no
// record, which it reports as it always has, or the file's end as it was when the pass began: a
// record appended since is read there, as it always was).
#pragma once

#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

#include "core/progress.h"
#include "files/answer_rules.h"
#include "files/ordered_chunks.h"
#include "files/record_lines.h"
#include "model/item_limit.h"

namespace quill::cli {

// The bytes of one read of a chunk's reader: a small buffer that stays in the processor's cache
// (and takes few page faults in a new thread).
inline constexpr std::size_t kChunkReads = 64 << 10;

// The longest line a chunk's reader holds; a longer one (an answer of megabytes) is left to the
// one reader, with the rest of the file, so that threads never hold many such lines at once.
inline constexpr long long kChunkLineMost = 4 << 20;

// How far a chunk's reader went: its lines read (all of the chunk's, or those before `stopAt`)
// and the offset of a line it left to the one reader, or -1. It leaves a line that is no record
// (to this reader: a line over kChunkLineMost may be one to the one reader) and the last line
// read without a line end (which may run on past the size the pass began with).
struct ChunkReach {
  long long lines = 0;
  long long stopAt = -1;
};

// Whether the records of `fd`, `size` bytes read from its start, are gone over in chunks.
inline bool passInChunks(const ChunkPlan& plan, int fd, long long size) {
  return plan.chunked(size) && ::lseek(fd, 0, SEEK_CUR) == 0;
}

// Goes over the lines that begin in [begin, end) of a file read up to `fileEnd`, the lines that
// `others` lets pass unread, and hands each record to `take`, which returns false to stop there.
template <class Take>
ChunkReach readChunk(int fd, const std::string& answerFile, int wanted,
                     const std::optional<LinePass>& others, long long begin, long long end,
                     long long fileEnd, Take&& take) {
  RecordLines lines(
      fd, answerFile, wanted, kMaxItemBytes,
      LineSpan{.begin = begin, .end = end, .fileEnd = fileEnd, .holdMost = kChunkLineMost},
      kChunkReads);
  RecordLine line;
  for (;;) {
    if (others) lines.pass(*others);
    if (!lines.next(line)) break;
    if (!line.isRecord() || line.end == LineEnd::None) [[unlikely]] {
      return {line.number - 1, line.offset};
    }
    if (!take(line)) break;
  }
  return {lines.lineNumber(), -1};
}

// Makes the part of each chunk of [0, size) with `work(begin, end)` on the plan's threads and
// hands the parts to `take(part, linesBefore)` in file order (linesBefore: the lines of the
// chunks before); `take` returns false to end the pass. A Part holds its chunk's `end` and its
// `reach`; `weigh` and `heldMost` bound the parts done and not taken, as OrderedChunks has them.
// Returns where the one reader goes on, or nullopt when `take` ended the pass.
template <class Part, class Work, class Take>
std::optional<LineSpan> takeChunks(long long size, const ChunkPlan& plan, Work&& work,
                                   typename OrderedChunks<Part>::Weigh weigh, std::size_t heldMost,
                                   Progress& progress, Take&& take) {
  LineSpan rest{.begin = size, .atLineStart = true};
  OrderedChunks<Part> chunks(
      size, plan.chunkBytes, plan.threads,
      [&](const typename OrderedChunks<Part>::Chunk& c) { return work(c.begin, c.end); },
      std::move(weigh), heldMost);
  while (std::optional<Part> part = chunks.next()) {
    progress.update(part->end);
    if (!take(*part, rest.linesBefore)) return std::nullopt;
    rest.linesBefore += part->reach.lines;
    if (part->reach.stopAt >= 0) {
      rest.begin = part->reach.stopAt;
      break;
    }
  }
  return rest;
}

// The one reader: of `rest` after a pass in chunks, else of the whole file from its offset.
inline void openOneReader(std::optional<RecordLines>& reader, int fd, const std::string& answerFile,
                          int wanted, const std::optional<LineSpan>& rest) {
  if (rest) {
    reader.emplace(fd, answerFile, wanted, kMaxItemBytes, *rest);
  } else {
    reader.emplace(fd, answerFile, wanted, kMaxItemBytes);
  }
}

}  // namespace quill::cli
