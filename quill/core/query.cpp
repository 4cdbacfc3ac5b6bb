// The pass over the answer file for a look-up, and the sorted output.
#include "core/query.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <optional>

#include "base/fault.h"
#include "core/failure.h"
#include "core/fields.h"
#include "core/progress.h"
#include "core/record_sort.h"
#include "files/answer_rules.h"
#include "files/record_fetch.h"
#include "files/record_lines.h"
#include "model/item_limit.h"

namespace quill::cli {
namespace {

// The bytes of sorted lines held at once while they are written.
constexpr std::size_t kFetchBudget = std::size_t{16} << 20;

// All ten answers of a record line, its commas found 16 bytes at a time where the processor
// can (a call or a branch for each item costs more than its few bytes).
void splitAnswers(RecordLine& line) {
  const char* const begin = line.bytes.data();
  const std::size_t n = line.bytes.size();
  std::size_t start = 0;
  std::size_t k = 0;
  const auto item = [&](std::size_t comma) {
    if (k < kFieldCount) line.items[k] = std::string_view(begin + start, comma - start);
    ++k;
    start = comma + 1;
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i commas = _mm_set1_epi8(',');
  for (; i + 16 <= n; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i));
    for (auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, commas)));
         bits != 0; bits &= bits - 1) {
      item(i + static_cast<std::size_t>(std::countr_zero(bits)));
    }
  }
#endif
  for (; i < n; ++i) {
    if (begin[i] == ',') item(i);
  }
  item(n);
  for (; k < kFieldCount; ++k) line.items[k] = {};
}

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

long long runQuery(const Database& db, const QueryOptions& options, const Matcher& matcher,
                   const QueryTarget& target) {
  const std::string& answerFile = db.answerFile;
  const std::vector<SortField> sortFields =
      parseSortFields(db.names, options.sort, options.reverse);
  const bool sorting = !sortFields.empty() && !options.count;
  int wanted = std::max(1, matcher.fieldsRead());
  for (const SortField& f : sortFields) wanted = std::max(wanted, f.field + 1);

  const int fd = db.answers->descriptor();
  Progress progress(fileSize(fd), target.quiet);
  RecordLines lines(fd, answerFile, wanted, kMaxItemBytes);
  RecordLine line;
  const std::optional<LinePass> others = matcher.passRule();
  std::optional<RecordSorter> sorter;
  if (sorting) {
    sorter.emplace(sortFields, sortMemoryBound(), answerFile);
    if (target.limit >= 0) sorter->limitTo(target.limit);
    sorter->expectBytes(fileSize(fd));
  }
  const long long scanLimit = sorting || options.count ? -1 : target.limit;
  long long matches = 0;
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
    RecordLine record;
    RecordFetcher fetcher(fd, answerFile, std::min(kFetchBudget, sortMemoryBound() / 4),
                          [&](const SortedRecord& r, std::string_view bytes) {
                            record.bytes = bytes;
                            splitAnswers(record);
                            target.writer.row(r.line, record.items);
                          });
    sorter->forEach([&](const SortedRecord& r) {
      if (written == target.limit) return;
      fetcher.add(r);
      ++written;
    });
    fetcher.finish();
    return written;
  }
  return matches;
}

}  // namespace quill::cli
