// The pass of stats: each answer read as a number once; numbers of up to 18 digits added as
// scaled integers and counted by value (a longer one kept as an ExactDecimal), the figures
// worked out exactly at the end from the distinct numbers in order.
#include "core/stats.h"

#include <unistd.h>

#include <algorithm>
#include <map>

#include "core/answer_counts.h"
#include "core/failure.h"
#include "core/pair_counts.h"
#include "core/progress.h"
#include "core/record_chunks.h"
#include "core/sort_order.h"
#include "files/answer_rules.h"
#include "files/record_lines.h"
#include "model/cp437.h"
#include "model/item_limit.h"

namespace quill::cli {
namespace {

constexpr int kFastDigits = 18;

__int128 powerOfTen(int n) {
  static const auto kPowers = [] {
    std::array<__int128, 39> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
  }();
  return kPowers[static_cast<std::size_t>(n)];
}

// A number of at most 18 digits: mantissa / 10^scale.
struct Fast {
  long long mantissa;
  int scale;
};

__int128 at(const Fast& f, int scale) { return f.mantissa * powerOfTen(scale - f.scale); }

bool fastLess(const Fast& a, const Fast& b) {
  const int scale = std::max(a.scale, b.scale);
  return at(a, scale) < at(b, scale);
}

std::optional<Fast> fastOf(const Decimal& d) {
  if (d.whole.size() + d.fraction.size() > kFastDigits) return std::nullopt;
  long long m = 0;
  for (const char c : d.whole) m = m * 10 + (c - '0');
  for (const char c : d.fraction) m = m * 10 + (c - '0');
  return Fast{d.negative ? -m : m, static_cast<int>(d.fraction.size())};
}

// The number of an answer of digits alone (a sign and a point allowed), as fastOf(readDecimal())
// gives it, read without a Decimal; nothing for an answer of more than 18 digits or of any other
// byte, which is read the long way.
std::optional<Fast> plainFast(std::string_view answer) {
  std::size_t i = 0;
  bool negative = false;
  if (!answer.empty() && (answer[0] == '-' || answer[0] == '+')) {
    negative = answer[0] == '-';
    i = 1;
  }
  long long mantissa = 0;
  int digits = 0;
  int scale = -1;     // digits after the point, -1 before one
  int lastZeros = 0;  // of the digits after the point, the zeros at the end
  for (; i < answer.size(); ++i) {
    if (answer[i] == '.' && scale < 0) {
      scale = 0;
      continue;
    }
    const unsigned digit = static_cast<unsigned char>(answer[i]) - unsigned{'0'};
    if (digit > 9 || ++digits > kFastDigits) return std::nullopt;
    mantissa = mantissa * 10 + digit;
    if (scale >= 0) {
      ++scale;
      lastZeros = digit == 0 ? lastZeros + 1 : 0;
    }
  }
  if (digits == 0) return std::nullopt;
  if (scale < 0) return Fast{negative ? -mantissa : mantissa, 0};
  // Zeros at the end of the fraction are no digits of the number.
  mantissa /= static_cast<long long>(powerOfTen(lastZeros));
  scale -= lastZeros;
  return Fast{negative ? -mantissa : mantissa, scale};
}

// The distinct fast numbers of one field, each with a code (0, 1, ... in the order first seen):
// an open-addressing table, at most half full, so that the memory kept grows with the distinct
// numbers, not with the records.
class NumberCodes {
 public:
  int codeOf(const Fast& f) {
    if (slots_.empty()) slots_.resize(64);
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hashOf(f) & mask;
    for (;;) {
      Slot& slot = slots_[at];
      if (slot.scale == f.scale && slot.mantissa == f.mantissa) return slot.code;
      if (slot.scale < 0) {
        slot = {f.mantissa, f.scale, static_cast<int>(numbers_.size())};
        numbers_.push_back(f);
        if (numbers_.size() * 2 > slots_.size()) grow();
        return static_cast<int>(numbers_.size() - 1);
      }
      at = (at + 1) & mask;
    }
  }
  const Fast& number(std::size_t code) const { return numbers_[code]; }
  std::size_t bytesHeld() const {
    return slots_.capacity() * sizeof(Slot) + numbers_.capacity() * sizeof(Fast);
  }

 private:
  struct Slot {
    long long mantissa = 0;
    int scale = -1;  // -1 for a free slot
    int code = 0;
  };
  static std::size_t hashOf(const Fast& f) {
    const unsigned __int128 product =
        static_cast<unsigned __int128>(static_cast<unsigned long long>(f.mantissa) ^
                                       (static_cast<unsigned long long>(f.scale) << 56)) *
        0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(product ^ (product >> 64));
  }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.scale < 0) continue;
      std::size_t at = hashOf({slot.mantissa, slot.scale}) & mask;
      while (slots_[at].scale >= 0) at = (at + 1) & mask;
      slots_[at] = slot;
    }
  }
  std::vector<Slot> slots_;
  std::vector<Fast> numbers_;
};

bool allBlank(std::string_view answer) {
  return std::all_of(answer.begin(), answer.end(),
                     [](char c) { return cp437::showsBlank(static_cast<unsigned char>(c)); });
}

// What an answer of one field is: the code of its number, or one of these.
constexpr int kEmpty = -1;
constexpr int kNotNumber = -2;
constexpr int kLongNumber = -3;  // of more than 18 digits: read again each time

// The answers of one field and what each is, each answer read once; past kMostAnswers distinct
// answers (a field of many different numbers) each is read as it comes instead.
class FieldAnswers {
 public:
  // What `answer` (followed by 16 bytes that may be read) is.
  int codeOf(std::string_view answer) {
    if (!cached_) return read(answer);
    const std::size_t at = seen_.addFollowed(answer);
    if (at == codes_.size()) [[unlikely]] {
      codes_.push_back(read(answer));
      if (codes_.size() > kMostAnswers) {
        const int code = codes_.back();
        cached_ = false;
        seen_ = AnswerCounts();
        codes_ = {};
        return code;
      }
    }
    return codes_[at];
  }
  const Fast& number(int code) const { return numbers_.number(static_cast<std::size_t>(code)); }
  std::size_t bytesHeld() const {
    return seen_.bytesHeld() + codes_.capacity() * sizeof(int) + numbers_.bytesHeld();
  }
  // The code of a number (seen in another part of the pass).
  int codeOfNumber(const Fast& f) { return numbers_.codeOf(f); }

 private:
  static constexpr std::size_t kMostAnswers = std::size_t{1} << 16;
  int read(std::string_view answer) {
    std::optional<Fast> fast = plainFast(answer);
    if (!fast) {
      const std::optional<Decimal> number = readDecimal(answer);
      if (!number) return allBlank(answer) ? kEmpty : kNotNumber;
      fast = fastOf(*number);
      if (!fast) return kLongNumber;
    }
    return numbers_.codeOf(*fast);
  }

  bool cached_ = true;
  AnswerCounts seen_;
  std::vector<int> codes_;  // of each answer of seen_
  NumberCodes numbers_;
};

// What the numbers counted by value would take as a table of the distinct values of each column
// (group and field), at most half full, 24 bytes a slot, from 64 slots: the memory the bound is
// held to (the counts themselves take less while the distinct numbers are few).
class KeptCharge {
 public:
  // One more distinct value in column `column`; the bytes charged in all.
  std::size_t addValue(std::size_t column) {
    if (column >= distinct_.size()) distinct_.resize(column + 1, 0);
    const std::size_t before = distinct_[column]++;
    if (before == 0) {
      bytes_ += kFirstSlots * kSlotBytes;
    } else if (before >= kFirstSlots / 2 && (before & (before - 1)) == 0) {
      bytes_ += 2 * before * kSlotBytes;  // the table doubles
    }
    return bytes_;
  }
  // Long numbers are charged each time.
  std::size_t addBytes(std::size_t bytes) { return bytes_ += bytes; }

 private:
  static constexpr std::size_t kFirstSlots = 64;
  static constexpr std::size_t kSlotBytes = 24;
  std::vector<std::size_t> distinct_;
  std::size_t bytes_ = 0;
};

// The numbers of one field in one group, as they are read.
struct Column {
  FieldFigures figures;
  long long numbers = 0;
  __int128 partial = 0;  // the sum of fast numbers since the last flush, at partialScale
  int partialScale = 0;
  ExactDecimal flushed;  // the rest of the sum
  std::optional<Fast> fastMin, fastMax;
  // The fast numbers counted by value, with their counts (filled in at the end).
  std::vector<std::pair<Fast, long long>> kept;
  std::vector<ExactDecimal> keptLong;  // numbers of more digits
  std::optional<ExactDecimal> longMin, longMax;

  void flush() {
    flushed = flushed + ExactDecimal::scaled(partial, partialScale);
    partial = 0;
  }
  // Adds `times` numbers of this value to the sum, and to the least and greatest.
  void addFast(const Fast& f, long long times = 1) {
    if (f.scale > partialScale) {
      __int128 rescaled;
      if (__builtin_mul_overflow(partial, powerOfTen(f.scale - partialScale), &rescaled)) {
        flush();
        rescaled = 0;
      }
      partial = rescaled;
      partialScale = f.scale;
    }
    const __int128 units = static_cast<__int128>(f.mantissa) * times;  // below 10^37
    __int128 term;
    if (__builtin_mul_overflow(units, powerOfTen(partialScale - f.scale), &term)) {
      flushed = flushed + ExactDecimal::scaled(units, f.scale);
    } else if (__builtin_add_overflow(partial, term, &partial)) {
      flush();
      partial = term;
    }
    if (!fastMin || fastLess(f, *fastMin)) fastMin = f;
    if (!fastMax || fastLess(*fastMax, f)) fastMax = f;
  }
  // The numbers kept by value go to the sum, the least and the greatest once per value.
  void addKept() {
    for (const auto& [f, count] : kept) addFast(f, count);
  }
  void addLong(const ExactDecimal& e) {
    flushed = flushed + e;
    if (!longMin || e < *longMin) longMin = e;
    if (!longMax || *longMax < e) longMax = e;
  }
};

// The least and greatest of the fast and the long ones.
std::optional<ExactDecimal> extreme(const std::optional<Fast>& fast,
                                    const std::optional<ExactDecimal>& longer, bool least) {
  std::optional<ExactDecimal> out;
  if (fast) out = ExactDecimal::scaled(fast->mantissa, fast->scale);
  if (longer && (!out || (least ? *longer < *out : *out < *longer))) out = longer;
  return out;
}

// The quartile of `n` numbers from those at the ranks it needs: at rank (n - 1) * quarters / 4,
// between the two closest ranks when that is no whole number.
ExactDecimal quartileOf(const std::map<std::size_t, ExactDecimal>& sorted, std::size_t n,
                        int quarters) {
  const std::size_t h4 = (n - 1) * static_cast<std::size_t>(quarters);
  const std::size_t at = h4 / 4;
  const unsigned part = static_cast<unsigned>(h4 % 4);
  if (part == 0) return sorted.at(at);
  const ExactDecimal& low = sorted.at(at);
  const ExactDecimal step = (sorted.at(at + 1) - low).times(part);
  const int places = std::max(step.places(), low.places()) + 2;
  return low + step.dividedBy(4, places);
}

void finish(Column& c, bool quantiles) {
  FieldFigures& f = c.figures;
  if (c.numbers == 0) return;
  if (quantiles) c.addKept();
  c.flush();
  f.sum = c.flushed;
  f.min = extreme(c.fastMin, c.longMin, true);
  f.max = extreme(c.fastMax, c.longMax, false);
  int places = 0;
  for (const auto& k : c.kept) places = std::max(places, k.first.scale);
  // The mean to two decimals more than the numbers have.
  int numberPlaces = std::max({f.min->places(), f.max->places(), f.sum->places()});
  if (quantiles) numberPlaces = std::max(numberPlaces, places);
  f.mean = f.sum->dividedBy(static_cast<unsigned long long>(c.numbers), numberPlaces + 2);
  if (!quantiles) return;

  // The ranks the quartiles need, found from the distinct numbers in order and their counts.
  const std::size_t n = static_cast<std::size_t>(c.numbers);
  std::vector<std::size_t> ranks;
  for (int q = 1; q <= 3; ++q) {
    const std::size_t rank = (n - 1) * static_cast<std::size_t>(q) / 4;
    ranks.push_back(rank);
    if (rank + 1 < n) ranks.push_back(rank + 1);
  }
  std::sort(ranks.begin(), ranks.end());
  std::map<std::size_t, ExactDecimal> sorted;  // the numbers at the ranks needed
  const auto pick = [&](const auto& values, const auto& exact) {
    std::size_t next = 0;   // of ranks
    std::size_t below = 0;  // numbers before this value
    for (const auto& [value, count] : values) {
      below += count;
      while (next < ranks.size() && ranks[next] < below) sorted[ranks[next++]] = exact(value);
    }
  };
  if (c.keptLong.empty()) {
    std::vector<std::pair<__int128, std::size_t>> values;
    values.reserve(c.kept.size());
    for (const auto& [f, count] : c.kept) {
      values.emplace_back(at(f, places), static_cast<std::size_t>(count));
    }
    c.kept = {};
    std::sort(values.begin(), values.end());
    pick(values, [&](__int128 v) { return ExactDecimal::scaled(v, places); });
  } else {
    std::vector<std::pair<ExactDecimal, std::size_t>> values;
    for (ExactDecimal& e : c.keptLong) values.emplace_back(std::move(e), 1);
    for (const auto& [f, count] : c.kept) {
      values.emplace_back(ExactDecimal::scaled(f.mantissa, f.scale),
                          static_cast<std::size_t>(count));
    }
    c.kept = {};
    c.keptLong = {};
    std::sort(values.begin(), values.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    pick(values, [](const ExactDecimal& e) { return e; });
  }
  f.q1 = quartileOf(sorted, n, 1);
  f.median = quartileOf(sorted, n, 2);
  f.q3 = quartileOf(sorted, n, 3);
}

// The figures of one pass, or of one part of it, as the records come.
class StatsCounts {
 public:
  // With `bound` at 0 nothing is charged and every number is kept (a chunk's part, which its
  // records bound).
  StatsCounts(const StatsRequest& request, std::size_t bound)
      : fields_(request.fields), by_(request.by), bound_(bound), answersOf_(fields_.size()) {
    if (by_ < 0) columns_.emplace_back(fields_.size());
  }

  void count(const RecordLine& line) {
    std::size_t group = 0;
    if (by_ >= 0) {
      group = groupsSeen_.addFollowed(line.items[static_cast<std::size_t>(by_)]);
      if (group == columns_.size()) columns_.emplace_back(fields_.size());
    }
    std::vector<Column>& row = columns_[group];
    for (std::size_t k = 0; k < fields_.size(); ++k) {
      Column& c = row[k];
      const std::string_view answer = line.items[static_cast<std::size_t>(fields_[k])];
      ++c.figures.count;
      const int code = answersOf_[k].codeOf(answer);
      if (code >= 0) [[likely]] {
        ++c.numbers;
        keep(c, group * fields_.size() + k, static_cast<std::size_t>(code), 1);
        continue;
      }
      if (code == kEmpty) {
        ++c.figures.empty;
        continue;
      }
      if (code == kNotNumber) {
        ++c.figures.notNumbers;
        continue;
      }
      const std::optional<Decimal> number = readDecimal(answer);
      ++c.numbers;
      const ExactDecimal longer(*number);
      c.addLong(longer);
      if (keeping_) {
        c.keptLong.push_back(longer);
        keepLong(sizeof(ExactDecimal) + number->whole.size() + number->fraction.size());
      }
    }
  }

  // Adds the figures of `part` (a part that kept every number).
  void add(StatsCounts& part) {
    std::vector<std::size_t> groups;  // of the part's groups, in this
    if (by_ >= 0) {
      for (const AnswerCounts::Entry& e : part.groupsSeen_.entries()) {
        groups.push_back(groupsSeen_.add(e.key, 0));
        if (groups.back() == columns_.size()) columns_.emplace_back(fields_.size());
      }
    } else {
      groups.push_back(0);
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
      for (std::size_t k = 0; k < fields_.size(); ++k) {
        Column& c = columns_[groups[g]][k];
        Column& p = part.columns_[g][k];
        c.figures.count += p.figures.count;
        c.figures.empty += p.figures.empty;
        c.figures.notNumbers += p.figures.notNumbers;
        c.numbers += p.numbers;
        // A part's sum holds its long numbers alone: the rest are kept by value.
        if (p.longMin) {
          c.flushed = c.flushed + p.flushed;
          if (!c.longMin || *p.longMin < *c.longMin) c.longMin = p.longMin;
          if (!c.longMax || *c.longMax < *p.longMax) c.longMax = p.longMax;
        }
        if (keeping_) {
          for (ExactDecimal& e : p.keptLong) c.keptLong.push_back(std::move(e));
        }
      }
    }
    if (keeping_ && part.longBytes_ > 0) keepLong(part.longBytes_);
    part.kept_.forEach([&](std::size_t column, std::size_t code, long long n) {
      const std::size_t k = column % fields_.size();
      const std::size_t g = groups[column / fields_.size()];
      const int mine =
          answersOf_[k].codeOfNumber(part.answersOf_[k].number(static_cast<int>(code)));
      keep(columns_[g][k], g * fields_.size() + k, static_cast<std::size_t>(mine), n);
    });
  }

  // The end of the pass: the numbers kept go to their columns.
  void finishPass() {
    kept_.forEach([&](std::size_t column, std::size_t code, long long count) {
      const std::size_t k = column % fields_.size();
      columns_[column / fields_.size()][k].kept.emplace_back(
          answersOf_[k].number(static_cast<int>(code)), count);
    });
    kept_.clear();
  }

  // About the bytes held (the columns, the tables).
  std::size_t bytesHeld() const {
    std::size_t bytes = groupsSeen_.bytesHeld() + kept_.bytesHeld() +
                        columns_.size() * fields_.size() * sizeof(Column);
    for (const FieldAnswers& a : answersOf_) bytes += a.bytesHeld();
    return bytes;
  }
  bool keeping() const { return keeping_; }
  const AnswerCounts& groupsSeen() const { return groupsSeen_; }
  std::vector<std::vector<Column>>& columns() { return columns_; }

 private:
  // Counts `n` numbers of the code in `column` (group * fields + field): kept by value, a number
  // is added once per value at the end; else now.
  void keep(Column& c, std::size_t column, std::size_t code, long long n) {
    if (!keeping_) {
      c.addFast(answersOf_[column % fields_.size()].number(static_cast<int>(code)), n);
      return;
    }
    if (kept_.add(column, code, n) && bound_ > 0 && charge_.addValue(column) > bound_)
        [[unlikely]] {
      stopKeeping();
    }
  }
  void keepLong(std::size_t bytes) {
    longBytes_ += bytes;
    if (bound_ > 0 && charge_.addBytes(bytes) > bound_) [[unlikely]] {
      stopKeeping();
    }
  }
  // Past the bound: the median and quartiles of every field are left out, and the numbers kept
  // go to the sums.
  void stopKeeping() {
    keeping_ = false;
    kept_.forEach([&](std::size_t column, std::size_t code, long long count) {
      const std::size_t k = column % fields_.size();
      columns_[column / fields_.size()][k].addFast(answersOf_[k].number(static_cast<int>(code)),
                                                   count);
    });
    kept_.clear();
    for (std::vector<Column>& g : columns_) {
      for (Column& each : g) each.keptLong = {};
    }
  }

  std::vector<int> fields_;
  int by_;
  std::size_t bound_;
  AnswerCounts groupsSeen_;
  std::vector<std::vector<Column>> columns_;  // per group, per field
  std::vector<FieldAnswers> answersOf_;
  // While the numbers are kept: how many of each number (its code) each column has, and what
  // they are charged.
  PairCounts kept_;
  KeptCharge charge_;
  std::size_t longBytes_ = 0;  // what the long numbers kept are charged
  bool keeping_ = true;
};

// What one chunk of a pass on threads counted.
struct StatsPart {
  long long end = 0;  // the chunk's end, for the progress line
  ChunkReach reach;
  StatsCounts counts;
};

// The most bytes of figures that the chunks done hold before they are added up: where the --by
// answers are many, the threads wait for the sum.
constexpr std::size_t kPartBytesAhead = 32 << 20;

}  // namespace

// The --by answers are counted by their words read past their ends (AnswerCounts::addFollowed).
static_assert(kScanBlock >= 16);

Stats statsOf(int fd, const std::string& answerFile, const Matcher& matcher,
              const StatsRequest& request, std::size_t memoryBound) {
  const std::vector<int>& fields = request.fields;
  int wanted = std::max({1, matcher.fieldsRead(), request.by + 1});
  for (const int f : fields) wanted = std::max(wanted, f + 1);

  const long long size = fileSize(fd);
  Progress progress(size, request.quiet);
  const std::optional<LinePass> others = matcher.passRule();
  StatsCounts counts(request, std::max<std::size_t>(memoryBound, 1));
  const bool all = matcher.keepsAll();

  // A big file is counted in chunks on threads, each with tables of its own, added up in file
  // order (the bound on the numbers kept is held by the sum, as one reader holds it); the one
  // reader goes on from where they stop (a line that is no record, or the file's end as it was
  // when the pass began: a record appended since is counted there, as it always was).
  std::optional<LineSpan> rest;
  const ChunkPlan plan = request.plan ? *request.plan : defaultChunkPlan();
  if (passInChunks(plan, fd, size)) {
    rest = takeChunks<StatsPart>(
        size, plan,
        [&](long long begin, long long end) {
          const Matcher own = matcher;  // its scratch is this thread's own
          StatsPart part{end, {}, StatsCounts(request, 0)};
          part.reach = readChunk(fd, answerFile, wanted, others, begin, end, size,
                                 [&](const RecordLine& line) {
                                   if (all || own.matches(line.items)) part.counts.count(line);
                                   return true;
                                 });
          return part;
        },
        [](const StatsPart& part) { return part.counts.bytesHeld(); }, kPartBytesAhead, progress,
        [&](StatsPart& part, long long) {
          counts.add(part.counts);
          return true;
        });
  }

  std::optional<RecordLines> reader;
  openOneReader(reader, fd, answerFile, wanted, rest);
  RecordLines& lines = *reader;
  RecordLine line;
  for (;;) {
    if (others) lines.pass(*others);
    if (!lines.next(line)) break;
    progress.update(line.nextOffset);
    if (!line.isRecord()) [[unlikely]] {
      if (request.passLinesNotRecords) continue;
      notARecord(answerFile, line);
    }
    if (!all && !matcher.matches(line.items)) continue;
    counts.count(line);
  }
  counts.finishPass();
  const bool keeping = counts.keeping();
  const AnswerCounts& groupsSeen = counts.groupsSeen();
  std::vector<std::vector<Column>>& columns = counts.columns();

  Stats stats;
  stats.quantilesKept = keeping;
  std::vector<std::string> answers;
  if (request.by >= 0) {
    for (const AnswerCounts::Entry& e : groupsSeen.entries()) answers.emplace_back(e.key);
  } else {
    answers.emplace_back();
  }
  std::vector<std::size_t> order(answers.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::vector<bool> number(answers.size());
  for (std::size_t i = 0; i < answers.size(); ++i) number[i] = isSortNumber(answers[i]);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int c = compareAnswers(answers[a], number[a], answers[b], number[b]);
    return c != 0 ? c < 0 : answers[a] < answers[b];
  });
  for (const std::size_t g : order) {
    StatsGroup group{answers[g], {}};
    for (Column& c : columns[g]) {
      finish(c, keeping);
      group.fields.push_back(std::move(c.figures));
    }
    stats.groups.push_back(std::move(group));
  }
  return stats;
}

}  // namespace quill::cli
