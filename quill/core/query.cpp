// The pass over the answer file for a look-up, and the sorted output.
#include "core/query.h"

#include <unistd.h>

#include <algorithm>
#include <optional>

#include "base/fault.h"
#include "core/failure.h"
#include "core/fields.h"
#include "core/progress.h"
#include "core/record_chunks.h"
#include "core/record_sort.h"
#include "core/sorted_rows.h"
#include "core/split_answers.h"
#include "files/answer_rules.h"
#include "files/record_fetch.h"
#include "files/record_lines.h"
#include "model/item_limit.h"

namespace quill::cli {
namespace {

// The bytes held at once while sorted lines are written (SortedRows: the lines of the batch
// written, their rows, the next batch's places and the reads).
constexpr std::size_t kFetchBudget = std::size_t{16} << 20;

}  // namespace

std::vector<int> parseFieldList(const FieldNames& names, const std::string& list) {
  std::vector<int> fields;
  std::size_t at = 0;
  while (true) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    const std::string name = list.substr(at, comma - at);
    if (name.empty()) throw Failure("--fields \"" + shownName(list) + "\" has an empty entry");
    const int field = resolveField(names, name);
    if (std::find(fields.begin(), fields.end(), field) != fields.end()) {
      throw Failure("--fields names field " + std::to_string(field + 1) + " twice");
    }
    fields.push_back(field);
    if (comma == list.size()) break;
    at = comma + 1;
  }
  return fields;
}

namespace {

// The most bytes of matches that the chunks done hold before they are written: where the rows'
// writing is slower than the look-up (a look-up that takes most records), the threads wait.
constexpr std::size_t kRowBytesAhead = 1 << 20;

// What one chunk of a look-up on threads found: its matches and, when asked for, their line
// numbers within the chunk and their bytes, one after another.
struct FoundPart {
  long long end = 0;  // the chunk's end, for the progress line
  ChunkReach reach;
  long long matches = 0;
  std::vector<std::pair<long long, std::size_t>> rows;  // line, end of its bytes in `bytes`
  std::string bytes;
};

// The lines of one chunk, looked up as the one reader below does it.
FoundPart findInChunk(int fd, const std::string& answerFile, int wanted, const Matcher& shared,
                      const std::optional<LinePass>& others, long long begin, long long end,
                      long long fileEnd, bool keepRows, long long limit) {
  const Matcher matcher = shared;  // its scratch is this thread's own
  FoundPart part;
  part.end = end;
  part.reach =
      readChunk(fd, answerFile, wanted, others, begin, end, fileEnd, [&](const RecordLine& line) {
        if (!matcher.matches(line.items)) return true;
        ++part.matches;
        if (keepRows) {
          part.bytes += line.bytes;
          part.rows.emplace_back(line.number, part.bytes.size());
        }
        return part.matches != limit;
      });
  return part;
}

}  // namespace

long long runQuery(const Database& db, const QueryOptions& options, const Matcher& matcher,
                   const QueryTarget& target) {
  const std::string& answerFile = db.answerFile;
  const std::vector<SortField> sortFields =
      parseSortFields(db.names, options.sort, options.reverse);
  const bool sorting = !sortFields.empty() && !options.count;
  int wanted = std::max(1, matcher.fieldsRead());
  for (const SortField& f : sortFields) wanted = std::max(wanted, f.field + 1);

  const int fd = db.answers->descriptor();
  const long long size = fileSize(fd);
  Progress progress(size, target.quiet);
  const std::optional<LinePass> others = matcher.passRule();
  const long long scanLimit = sorting || options.count ? -1 : target.limit;
  long long matches = 0;

  // A big file is looked up in chunks on threads, the matches written in file order.
  std::optional<LineSpan> rest;
  const ChunkPlan plan = target.plan ? *target.plan : defaultChunkPlan();
  if (!sorting && scanLimit != 0 && passInChunks(plan, fd, size)) {
    const bool keepRows = !options.count;
    RecordLine record;
    rest = takeChunks<FoundPart>(
        size, plan,
        [&](long long begin, long long end) {
          return findInChunk(fd, answerFile, wanted, matcher, others, begin, end, size, keepRows,
                             scanLimit);
        },
        [](const FoundPart& part) { return part.bytes.size(); }, kRowBytesAhead, progress,
        [&](const FoundPart& part, long long linesBefore) {
          if (!keepRows) matches += part.matches;
          std::size_t from = 0;
          for (const auto& [number, to] : part.rows) {
            if (matches == scanLimit) break;
            ++matches;
            record.bytes = std::string_view(part.bytes.data() + from, to - from);
            from = to;
            splitAnswers(record);
            target.writer.row(linesBefore + number, record.items);
          }
          return matches != scanLimit;
        });
    if (!rest) return matches;
  }

  std::optional<RecordLines> reader;
  openOneReader(reader, fd, answerFile, wanted, rest);
  RecordLines& lines = *reader;
  RecordLine line;
  std::optional<RecordSorter> sorter;
  if (sorting) {
    sorter.emplace(sortFields, sortMemoryBound(), answerFile);
    if (target.limit >= 0) sorter->limitTo(target.limit);
    sorter->expectBytes(size);
  }
  while (matches != scanLimit) {
    // Records whose answer cannot be the value are gone over unread.
    if (others) lines.pass(*others);
    if (!lines.next(line)) break;
    progress.update(line.nextOffset);
    if (!line.isRecord()) [[unlikely]] {
      notARecord(answerFile, line);
    }
    if (!matcher.matches(line.items)) continue;
    ++matches;
    if (options.count) continue;
    if (sorting) {
      sorter->add({line.number, line.offset, line.bytes.size()}, line.items);
      continue;
    }
    splitAnswers(line);
    target.writer.row(line.number, line.items);
  }
  if (options.count) {
    if (target.limit >= 0) matches = std::min(matches, target.limit);
    target.out.buffer() += std::to_string(matches) + "\n";
    return matches;
  }
  if (sorting) {
    long long written = 0;
    SortedRows rows(fd, answerFile, std::min(kFetchBudget, sortMemoryBound() / 4), plan.threads,
                    target.writer, target.out);
    sorter->forEach([&](const SortedRecord& r) {
      if (written == target.limit) return;
      rows.add(r);
      ++written;
    });
    rows.finish();
    return written;
  }
  return matches;
}

}  // namespace quill::cli
