// The counting pass of tally, and what comes after it: --fold's merging and the order.
#include "core/tally.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>

#include "core/answer_counts.h"
#include "core/case_fold.h"
#include "core/failure.h"
#include "core/pair_counts.h"
#include "core/progress.h"
#include "core/record_chunks.h"
#include "core/sort_order.h"
#include "files/answer_rules.h"
#include "files/record_lines.h"
#include "model/item_limit.h"

namespace quill::cli {
namespace {

int compareOne(const std::string& a, const std::string& b) {
  const int c = compareAnswers(a, isSortNumber(a), b, isSortNumber(b));
  if (c != 0) return c;
  return a.compare(b);  // "dog" and "DOG" sort together; bytes keep the order fixed
}

// The spelling each folded answer of one side is shown as: its most frequent one, ties in the
// sort's order.
std::unordered_map<std::string, std::string> spellings(const std::vector<TallyRow>& rows,
                                                       int which) {
  std::map<std::string, long long> counts;
  for (const TallyRow& row : rows) counts[row.answers[which]] += row.count;
  std::unordered_map<std::string, std::pair<std::string, long long>> best;
  for (const auto& [spelling, count] : counts) {
    auto [it, fresh] = best.try_emplace(foldedAnswer(spelling), spelling, count);
    if (fresh) continue;
    auto& [shown, most] = it->second;
    if (count > most || (count == most && compareOne(spelling, shown) < 0)) {
      shown = spelling;
      most = count;
    }
  }
  std::unordered_map<std::string, std::string> out;
  for (auto& [folded, chosen] : best) out.emplace(folded, std::move(chosen.first));
  return out;
}

std::vector<TallyRow> folded(const std::vector<TallyRow>& rows, int sides) {
  std::array<std::unordered_map<std::string, std::string>, 2> shown;
  for (int s = 0; s < sides; ++s) shown[s] = spellings(rows, s);
  std::map<std::array<std::string, 2>, long long> merged;
  for (const TallyRow& row : rows) {
    std::array<std::string, 2> key;
    for (int s = 0; s < sides; ++s) key[s] = shown[s].at(foldedAnswer(row.answers[s]));
    merged[key] += row.count;
  }
  std::vector<TallyRow> out;
  out.reserve(merged.size());
  for (auto& [answers, count] : merged) out.push_back({answers, count});
  return out;
}

}  // namespace

std::string foldedAnswer(std::string_view answer) {
  std::string out;
  fold::appendFoldedBytes(out, answer);
  std::string squeezed;
  squeezed.reserve(out.size());
  for (const char c : out) {
    if (c == ' ' && (squeezed.empty() || squeezed.back() == ' ')) continue;
    squeezed += c;
  }
  if (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
  return squeezed;
}

void orderRows(std::vector<TallyRow>& rows, bool byAnswer, long long first) {
  // Each answer's number test once, not once per comparison.
  struct Keyed {
    TallyRow* row;
    std::array<bool, 2> number;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(rows.size());
  for (TallyRow& row : rows) {
    keyed.push_back({&row, {isSortNumber(row.answers[0]), isSortNumber(row.answers[1])}});
  }
  const auto before = [byAnswer](const Keyed& x, const Keyed& y) {
    if (!byAnswer && x.row->count != y.row->count) return x.row->count > y.row->count;
    for (std::size_t s = 0; s < 2; ++s) {
      const std::string& a = x.row->answers[s];
      const std::string& b = y.row->answers[s];
      int c = compareAnswers(a, x.number[s], b, y.number[s]);
      if (c == 0) c = a.compare(b);
      if (c != 0) return c < 0;
    }
    return false;
  };
  if (first >= 0 && first < static_cast<long long>(keyed.size())) {
    const auto end = keyed.begin() + static_cast<std::ptrdiff_t>(first);
    std::partial_sort(keyed.begin(), end, keyed.end(), before);
  } else {
    std::sort(keyed.begin(), keyed.end(), before);
  }
  std::vector<TallyRow> sorted;
  sorted.reserve(rows.size());
  for (const Keyed& k : keyed) sorted.push_back(std::move(*k.row));
  rows = std::move(sorted);
}

std::vector<TallyRow> totalsOf(const std::vector<TallyRow>& rows, int which, bool byAnswer) {
  std::unordered_map<std::string, long long> totals;
  for (const TallyRow& row : rows) totals[row.answers[which]] += row.count;
  std::vector<TallyRow> out;
  out.reserve(totals.size());
  for (auto& [answer, count] : totals) out.push_back({{answer, std::string()}, count});
  orderRows(out, byAnswer);
  return out;
}

// The answers are counted by their words read past their ends (AnswerCounts::addFollowed).
static_assert(kScanBlock >= 16);

namespace {

// The counts of one pass, or of one part of it.
struct TallyCounts {
  long long records = 0;  // the records the conditions kept
  AnswerCounts counts;    // one field's answers
  // For two fields: each field's answers, and the pairs of their places in those.
  AnswerCounts firstAnswers;
  AnswerCounts secondAnswers;
  PairCounts pairs;

  std::size_t bytesHeld() const {
    return counts.bytesHeld() + firstAnswers.bytesHeld() + secondAnswers.bytesHeld() +
           pairs.bytesHeld();
  }
  void count(const RecordLine& line, bool pair, std::size_t first, std::size_t second) {
    ++records;
    if (pair) {
      pairs.add(firstAnswers.addFollowed(line.items[first]),
                secondAnswers.addFollowed(line.items[second]));
    } else {
      counts.addFollowed(line.items[first]);
    }
  }
  // Adds the counts of `part`.
  void add(const TallyCounts& part, bool pair) {
    records += part.records;
    if (!pair) {
      for (const AnswerCounts::Entry& e : part.counts.entries()) counts.add(e.key, e.count);
      return;
    }
    const auto placesIn = [](AnswerCounts& into, const AnswerCounts& from) {
      std::vector<std::size_t> places;
      places.reserve(from.distinct());
      for (const AnswerCounts::Entry& e : from.entries()) places.push_back(into.add(e.key, 0));
      return places;
    };
    const std::vector<std::size_t> firsts = placesIn(firstAnswers, part.firstAnswers);
    const std::vector<std::size_t> seconds = placesIn(secondAnswers, part.secondAnswers);
    part.pairs.forEach(
        [&](std::size_t i, std::size_t j, long long n) { pairs.add(firsts[i], seconds[j], n); });
  }
};

// What one chunk of a pass on threads counted.
struct TallyPart {
  long long end = 0;  // the chunk's end, for the progress line
  ChunkReach reach;
  TallyCounts counts;
};

// The most bytes of tables that the chunks done hold before they are added up: where the answers
// are many (each chunk's table as big as its records), the threads wait for the sum.
constexpr std::size_t kPartBytesAhead = 32 << 20;

}  // namespace

Tally tallyAnswers(const Database& db, const Matcher& matcher, const TallyRequest& request) {
  const std::vector<int>& fields = request.fields;
  const bool pair = fields.size() == 2;
  int wanted = std::max(1, matcher.fieldsRead());
  for (const int f : fields) wanted = std::max(wanted, f + 1);

  const int fd = db.answers->descriptor();
  const long long size = fileSize(fd);
  Progress progress(size, request.quiet);
  const std::optional<LinePass> others = matcher.passRule();
  TallyCounts counts;
  const std::size_t first = static_cast<std::size_t>(fields[0]);
  const std::size_t second = pair ? static_cast<std::size_t>(fields[1]) : 0;
  const bool all = matcher.keepsAll();

  // A big file is counted in chunks on threads, each with tables of its own, added up in file
  // order; the one reader goes on from where they stop (a line that is no record, or the file's
  // end as it was when the pass began: a record appended since is counted there, as it always
  // was). The memory is that of the distinct answers, once for the sum and once for each chunk
  // being counted, and at most kPartBytesAhead of chunks waiting.
  std::optional<LineSpan> rest;
  const ChunkPlan plan = request.plan ? *request.plan : defaultChunkPlan();
  if (passInChunks(plan, fd, size)) {
    rest = takeChunks<TallyPart>(
        size, plan,
        [&](long long begin, long long end) {
          const Matcher own = matcher;  // its scratch is this thread's own
          TallyPart part;
          part.end = end;
          part.reach = readChunk(fd, db.answerFile, wanted, others, begin, end, size,
                                 [&](const RecordLine& line) {
                                   if (all || own.matches(line.items)) {
                                     part.counts.count(line, pair, first, second);
                                   }
                                   return true;
                                 });
          return part;
        },
        [](const TallyPart& part) { return part.counts.bytesHeld(); }, kPartBytesAhead, progress,
        [&](const TallyPart& part, long long) {
          counts.add(part.counts, pair);
          return true;
        });
  }

  std::optional<RecordLines> reader;
  openOneReader(reader, fd, db.answerFile, wanted, rest);
  RecordLines& lines = *reader;
  RecordLine line;
  for (;;) {
    if (others) lines.pass(*others);
    if (!lines.next(line)) break;
    progress.update(line.nextOffset);
    if (!line.isRecord()) [[unlikely]] {
      notARecord(db.answerFile, line);
    }
    if (!all && !matcher.matches(line.items)) continue;
    counts.count(line, pair, first, second);
  }

  Tally tally;
  tally.records = counts.records;
  if (pair) {
    const std::vector<AnswerCounts::Entry> firsts = counts.firstAnswers.entries();
    const std::vector<AnswerCounts::Entry> seconds = counts.secondAnswers.entries();
    counts.pairs.forEach([&](std::size_t i, std::size_t j, long long count) {
      tally.rows.push_back({{std::string(firsts[i].key), std::string(seconds[j].key)}, count});
    });
  } else {
    tally.rows.reserve(counts.counts.distinct());
    for (const AnswerCounts::Entry& e : counts.counts.entries()) {
      tally.rows.push_back({{std::string(e.key), std::string()}, e.count});
    }
  }
  if (request.fold) tally.rows = folded(tally.rows, pair ? 2 : 1);
  orderRows(tally.rows, request.byAnswer, pair ? -1 : request.first);
  return tally;
}

}  // namespace quill::cli
