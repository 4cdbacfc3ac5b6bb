// Sorting in memory (in parallel for many records), the top N in a heap, runs written out and
// their merge.
#include "core/record_sort.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <queue>
#include <thread>

#include "base/fault.h"
#include "core/case_fold.h"
#include "core/decimal.h"
#include "core/failure.h"

namespace quill::cli {
namespace {

constexpr std::size_t kDefaultBound = std::size_t{256} << 20;
constexpr std::size_t kLeastBound = 4096;
// Runs merged at once, at most; more are merged in rounds.
constexpr std::size_t kMostMergeWidth = 64;
// Records from which a sort in memory is worth threads.
constexpr std::size_t kParallelFrom = 100000;
// A watched sort: the watch's calling thread looks at least this often while the parts sort;
// their threads look for a stop once in so many comparisons (some tens of microseconds); and the
// watch is called once in so many records written or merged.
constexpr auto kWatchEvery = std::chrono::milliseconds(10);
constexpr std::uint32_t kComparisonsBetweenLooks = 1024;
constexpr std::size_t kRecordsBetweenWatches = 65536;

// Thrown inside a part's sort when the sort was stopped; caught on the part's thread.
struct PartAbandoned {};

std::uint32_t readU32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Compares two keys (the sort fields' answers, as RecordSorter keeps them).
int compareKeys(const char* a, const char* b, const std::vector<SortField>& fields) {
  for (const SortField& f : fields) {
    const std::uint32_t aLength = readU32(a);
    const std::uint32_t bLength = readU32(b);
    const std::string_view aText(a + 5, aLength);
    const std::string_view bText(b + 5, bLength);
    int c = compareAnswers(aText, a[4] != 0, bText, b[4] != 0);
    if (f.descending) c = -c;
    if (c != 0) return c;
    a += 5 + aLength;
    b += 5 + bLength;
  }
  return 0;
}

bool before(const char* aKey, long long aLine, const char* bKey, long long bLine,
            const std::vector<SortField>& fields) {
  const int c = compareKeys(aKey, bKey, fields);
  return c != 0 ? c < 0 : aLine < bLine;
}

// A number that orders answers as compareAnswers does wherever the two numbers differ: a number
// (top bit 0) by its value as a double, its bits made to order as unsigned; a text (top bit 1)
// by its first seven folded bytes (none is 0, so a shorter text comes first).
// `number` is the answer read as one, if it is.
std::uint64_t sortPrefix(std::string_view answer, const std::optional<Decimal>& number,
                         bool descending) {
  std::uint64_t prefix = 0;
  if (number) {
    const Decimal& d = *number;
    double value = 0;
    if (d.fraction.empty() && d.whole.size() <= 15) {
      // A whole number of up to 15 digits is exactly a double.
      std::uint64_t whole = 0;
      for (const char c : d.whole) whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
      value = static_cast<double>(whole);
      if (d.negative) value = -value;
    } else {
      std::string text = d.negative ? "-" : "";
      text += d.whole.empty() ? "0" : std::string(d.whole);
      text += ".";
      text += d.fraction;
      value = std::strtod(text.c_str(), nullptr);
    }
    if (value == 0) value = 0;  // -0 sorts with 0
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
    prefix = bits >> 1;
  } else {
    const auto& folded = fold::table();
    prefix = std::uint64_t{1} << 63;
    for (std::size_t i = 0; i < 7; ++i) {
      const std::uint64_t b = i < answer.size() ? folded[static_cast<unsigned char>(answer[i])] : 0;
      prefix |= b << (8 * (6 - i));
    }
  }
  return descending ? ~prefix : prefix;
}

bool entryBefore(const RecordSorter::Entry& a, const RecordSorter::Entry& b, const char* keys,
                 const std::vector<SortField>& fields) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  return before(keys + a.keyAt, a.record.line, keys + b.keyAt, b.record.line, fields);
}

std::size_t keyLength(const char* key, std::size_t fieldCount) {
  const char* p = key;
  for (std::size_t i = 0; i < fieldCount; ++i) p += 5 + readU32(p);
  return static_cast<std::size_t>(p - key);
}

// A run written through a buffer onto the runs' file.
class RunWriter {
 public:
  RunWriter(SortRuns& runs, std::size_t buffer) : runs_(runs), most_(buffer) {}

  void write(const SortedRecord& r, std::string_view key) {
    char head[24];
    const std::int64_t line = r.line;
    const std::int64_t offset = r.offset;
    const auto length = static_cast<std::uint32_t>(r.length);
    const auto size = static_cast<std::uint32_t>(key.size());
    std::memcpy(head, &line, 8);
    std::memcpy(head + 8, &offset, 8);
    std::memcpy(head + 16, &length, 4);
    std::memcpy(head + 20, &size, 4);
    buffer_.append(head, sizeof head);
    buffer_.append(key);
    if (buffer_.size() >= most_) flush();
  }
  // Writes what is buffered and ends the run.
  void endRun() {
    flush();
    runs_.endRun();
  }

 private:
  void flush() {
    runs_.append(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

  SortRuns& runs_;
  std::size_t most_;
  std::string buffer_;
};

// One run read back in order through a buffer.
class RunReader {
 public:
  RunReader(const SortRuns& runs, SortRuns::Run run, std::size_t buffer)
      : runs_(runs), at_(run.begin), end_(run.end), least_(buffer) {}

  // Reads the next record into record() and key(); false at the end.
  bool next() {
    if (!fill(24)) return false;
    const char* p = buffer_.data() + pos_;
    std::int64_t line;
    std::int64_t offset;
    std::memcpy(&line, p, 8);
    std::memcpy(&offset, p + 8, 8);
    record_.line = line;
    record_.offset = offset;
    record_.length = readU32(p + 16);
    const std::size_t size = readU32(p + 20);
    if (!fill(24 + size)) throw Fault("a run of the sort ends early");
    key_ = std::string_view(buffer_.data() + pos_ + 24, size);
    pos_ += 24 + size;
    return true;
  }
  const SortedRecord& record() const { return record_; }
  std::string_view key() const { return key_; }

 private:
  // Makes `n` bytes from pos_ available; false at the end of the run.
  bool fill(std::size_t n) {
    if (buffer_.size() - pos_ >= n) return true;
    buffer_.erase(0, pos_);
    pos_ = 0;
    const std::size_t had = buffer_.size();
    const auto left = static_cast<std::size_t>(end_ - at_);
    if (had + left < n) return false;
    const std::size_t take = std::min(left, std::max(least_, n - had));
    buffer_.resize(had + take);
    const std::size_t got = runs_.read(buffer_.data() + had, take, at_);
    if (got != take) throw Fault("a run of the sort ends early");
    at_ += static_cast<std::int64_t>(take);
    return true;
  }

  const SortRuns& runs_;
  std::int64_t at_;
  std::int64_t end_;
  std::size_t least_;
  std::string buffer_;
  std::size_t pos_ = 0;
  SortedRecord record_;
  std::string_view key_;
};

// Merges the runs in order, calling `each` with every record and its key.
void mergeRuns(std::vector<RunReader>& runs, const std::vector<SortField>& fields,
               const std::function<void(const SortedRecord&, std::string_view)>& each) {
  const auto later = [&](const RunReader* a, const RunReader* b) {
    return before(b->key().data(), b->record().line, a->key().data(), a->record().line, fields);
  };
  std::priority_queue<RunReader*, std::vector<RunReader*>, decltype(later)> heads(later);
  for (RunReader& run : runs) {
    if (run.next()) heads.push(&run);
  }
  while (!heads.empty()) {
    RunReader* run = heads.top();
    heads.pop();
    each(run->record(), run->key());
    if (run->next()) heads.push(run);
  }
}

// Sorts the parts on threads of their own while this thread calls `watch` (set) every
// kWatchEvery: the first time once every part's thread has begun, before any compares (so that
// a stop then is always seen by every part), then while any part is sorting. When `watch`
// throws, the parts' sorts are abandoned (their order left unspecified), their threads joined,
// and the exception goes on.
template <typename Less, typename At>
void sortPartsWatched(std::size_t parts, const At& at, const Less& less,
                      const std::function<void()>& watch) {
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t begun = 0;
  std::size_t ended = 0;
  bool go = false;  // the first watch has looked
  std::vector<std::jthread> sorting;
  const auto sortPart = [&](std::size_t i) {
    std::uint32_t comparisons = 0;
    const auto lookingLess = [&](const RecordSorter::Entry& a, const RecordSorter::Entry& b) {
      if (++comparisons == kComparisonsBetweenLooks) {
        comparisons = 0;
        if (stop.load(std::memory_order_relaxed)) throw PartAbandoned{};
      }
      return less(a, b);
    };
    {
      std::unique_lock lock(mutex);
      ++begun;
      changed.notify_all();
      changed.wait(lock, [&] { return go; });
    }
    try {
      std::sort(at(i), at(i + 1), lookingLess);
    } catch (const PartAbandoned&) {
    }
    {
      const std::lock_guard lock(mutex);
      ++ended;
    }
    changed.notify_all();
  };
  const auto release = [&] {
    {
      const std::lock_guard lock(mutex);
      go = true;
    }
    changed.notify_all();
  };
  try {
    for (std::size_t i = 0; i < parts; ++i) sorting.emplace_back(sortPart, i);
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return begun == parts; });
    }
    watch();
    release();
    std::unique_lock lock(mutex);
    while (!changed.wait_for(lock, kWatchEvery, [&] { return ended == parts; })) {
      lock.unlock();
      watch();
      lock.lock();
    }
  } catch (...) {
    stop.store(true, std::memory_order_relaxed);
    release();
    sorting.clear();  // joined
    throw;
  }
}

// Sorts `entries` with `less` in parts, in parallel where there are many, and calls `each` with
// every entry in order, the sorted parts merged as they go (no second copy of the entries).
// `watch`, where set, is called on this thread while the parts sort (sortPartsWatched), and
// there the sort of many records is always on threads.
template <typename Less, typename Each>
void sortAndVisit(std::vector<RecordSorter::Entry>& entries, const Less& less, const Each& each,
                  const std::function<void()>& watch) {
  using Iterator = std::vector<RecordSorter::Entry>::iterator;
  const std::size_t n = entries.size();
  std::size_t threads = std::min<std::size_t>(8, std::thread::hardware_concurrency());
  if (watch && n >= kParallelFrom) threads = std::max<std::size_t>(threads, 2);
  if (n < kParallelFrom || threads < 2) {
    std::sort(entries.begin(), entries.end(), less);
    for (const RecordSorter::Entry& e : entries) each(e);
    return;
  }
  const auto at = [&](std::size_t part) {
    return entries.begin() + static_cast<std::ptrdiff_t>(n * part / threads);
  };
  if (watch) {
    sortPartsWatched(threads, at, less, watch);
  } else {
    std::vector<std::jthread> sorting;
    for (std::size_t i = 0; i < threads; ++i) {
      sorting.emplace_back([&, i] { std::sort(at(i), at(i + 1), less); });
    }
  }
  // The parts' next entries in a heap, the first in order on top.
  std::vector<std::pair<Iterator, Iterator>> heads;
  for (std::size_t i = 0; i < threads; ++i) {
    if (at(i) != at(i + 1)) heads.emplace_back(at(i), at(i + 1));
  }
  const auto later = [&](const auto& a, const auto& b) { return less(*b.first, *a.first); };
  std::make_heap(heads.begin(), heads.end(), later);
  while (!heads.empty()) {
    std::pop_heap(heads.begin(), heads.end(), later);
    auto& head = heads.back();
    each(*head.first);
    if (++head.first == head.second) {
      heads.pop_back();
    } else {
      std::push_heap(heads.begin(), heads.end(), later);
    }
  }
}

}  // namespace

std::size_t sortMemoryBound() {
  const char* text = std::getenv("QUILL_SORT_MEMORY");
  if (text == nullptr) return kDefaultBound;
  const std::string value = text;
  const auto refuse = [&] {
    return Failure("QUILL_SORT_MEMORY=\"" + shownName(value) +
                   "\": give the sort's memory bound as a plain number of bytes, 4096 or more");
  };
  if (value.empty() || value.size() > 18) throw refuse();
  std::size_t n = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') throw refuse();
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  if (n < kLeastBound) throw refuse();
  return n;
}

RecordSorter::RecordSorter(std::vector<SortField> fields, std::size_t memoryBound,
                           std::string answerFile)
    : fields_(std::move(fields)),
      bound_(std::max(memoryBound, kLeastBound)),
      longestAnswer_(bound_ / 16),
      answerFile_(answerFile),
      runs_(std::move(answerFile)) {}

RecordSorter::~RecordSorter() = default;

void RecordSorter::limitTo(long long n) {
  limit_ = n;
  // A heap while its entries take no more than their share of the bound.
  heap_ = n >= 0 && static_cast<unsigned long long>(n) <= bound_ / 4 / sizeof(Entry);
}

void RecordSorter::appendKey(const Answers& answers) {
  for (const SortField& f : fields_) {
    const std::string_view answer = answers[static_cast<std::size_t>(f.field)];
    const auto length = static_cast<std::uint32_t>(answer.size());
    char head[5];
    std::memcpy(head, &length, 4);
    head[4] = isSortNumber(answer) ? 1 : 0;
    keys_.append(head, sizeof head);
    keys_.append(answer);
  }
}

void RecordSorter::makeRoom(std::size_t keyBytes) {
  // A quarter of the bound for the entries (and as much again for the merge of a sort in
  // parallel), half for the keys.
  const std::size_t entriesShare = bound_ / 4 / sizeof(Entry);
  const std::size_t keysShare = bound_ / 2;
  if (entries_.size() == entries_.capacity()) {
    const std::size_t want =
        std::min(std::max<std::size_t>(64, entries_.capacity() * 2), entriesShare);
    if (want <= entries_.size()) {
      spill();
    } else {
      entries_.reserve(want);
    }
  }
  if (keys_.size() + keyBytes > keys_.capacity()) {
    std::size_t want = std::min(std::max<std::size_t>(4096, keys_.capacity() * 2), keysShare);
    if (want < keys_.size() + keyBytes) {
      spill();
      want = std::min(std::max(keys_.capacity(), keyBytes), keysShare);
    }
    // One key longer than the keys' share (many long sort fields) is taken alone.
    keys_.reserve(std::max(want, keys_.size() + keyBytes));
  }
}

void RecordSorter::add(const SortedRecord& record, const Answers& answers) {
  std::size_t size = 0;
  std::size_t longest = 0;
  int field = 0;
  for (const SortField& f : fields_) {
    const std::size_t n = answers[static_cast<std::size_t>(f.field)].size();
    size += 5 + n;
    if (n > longest) longest = n, field = f.field;
  }
  if (longest > longestAnswer_) {
    throw placedFailure(answerFile_, record.line,
                        "the answer in field " + std::to_string(field + 1) + " is " +
                            std::to_string(longest) + " bytes, more than the " +
                            std::to_string(longestAnswer_) +
                            " that --sort orders by (a sixteenth of its memory bound, "
                            "QUILL_SORT_MEMORY)");
  }
  if (limit_ == 0) return;
  if (heap_) {
    if (keys_.size() + size > bound_ / 2) compactKeys();
    if (keys_.size() + size <= bound_ / 2) return addToHeap(record, answers);
    // The kept keys fill their share: a plain sort from here, with the records kept so far
    // (every one left out was after limit_ of them).
    heap_ = false;
  }
  makeRoom(size);
  const SortField& first = fields_.front();
  const std::string_view firstAnswer = answers[static_cast<std::size_t>(first.field)];
  entries_.push_back(Entry{sortPrefix(firstAnswer, readDecimal(firstAnswer), first.descending),
                           record, keys_.size()});
  appendKey(answers);
}

void RecordSorter::addToHeap(const SortedRecord& record, const Answers& answers) {
  const SortField& first = fields_.front();
  const std::string_view firstAnswer = answers[static_cast<std::size_t>(first.field)];
  const Entry entry{sortPrefix(firstAnswer, readDecimal(firstAnswer), first.descending), record,
                    keys_.size()};
  const auto less = [&](const Entry& a, const Entry& b) {
    return entryBefore(a, b, keys_.data(), fields_);
  };
  const bool full = entries_.size() == static_cast<std::size_t>(limit_);
  // The last kept comes before a record of a greater prefix; a later line loses a tie.
  if (full && entry.prefix > entries_.front().prefix) return;
  const std::size_t had = keys_.size();
  appendKey(answers);
  if (full) {
    if (!less(entry, entries_.front())) {
      keys_.resize(had);
      return;
    }
    std::pop_heap(entries_.begin(), entries_.end(), less);
    entries_.back() = entry;
  } else {
    entries_.push_back(entry);
  }
  std::push_heap(entries_.begin(), entries_.end(), less);
}

void RecordSorter::compactKeys() {
  std::string kept;
  kept.reserve(keys_.capacity());
  for (Entry& e : entries_) {
    const char* key = keys_.data() + e.keyAt;
    const std::size_t length = keyLength(key, fields_.size());
    e.keyAt = kept.size();
    kept.append(key, length);
  }
  keys_ = std::move(kept);
}

void RecordSorter::expectBytes(long long bytes) {
  // Reserved, not touched: pages are taken as records come, and nothing is copied as they grow.
  // A record line has at least 11 bytes; its key at most its answers and five bytes a field.
  const auto size = static_cast<std::size_t>(std::max(0LL, bytes));
  entries_.reserve(std::min(bound_ / 4 / sizeof(Entry), size / 11 + 1));
  keys_.reserve(std::min(bound_ / 2, size + size / 11 * 5 * fields_.size() + 64));
}

void RecordSorter::watchWith(std::function<void()> watch) { watch_ = std::move(watch); }

void RecordSorter::watchNow(std::size_t& records) {
  if (watch_ && ++records == kRecordsBetweenWatches) {
    records = 0;
    watch_();
  }
}

void RecordSorter::visitSorted(const std::function<void(const Entry&)>& each) {
  const char* keys = keys_.data();
  sortAndVisit(
      entries_, [&](const Entry& a, const Entry& b) { return entryBefore(a, b, keys, fields_); },
      each, watch_);
}

void RecordSorter::spill() {
  heap_ = false;
  if (entries_.empty()) return;
  RunWriter run(runs_, std::max<std::size_t>(4096, std::min(bound_ / 8, std::size_t{1} << 20)));
  const char* keys = keys_.data();
  std::size_t written = 0;
  visitSorted([&](const Entry& e) {
    watchNow(written);
    const char* key = keys + e.keyAt;
    run.write(e.record, std::string_view(key, keyLength(key, fields_.size())));
  });
  run.endRun();
  entries_.clear();
  keys_.clear();
}

void RecordSorter::forEach(const std::function<void(const SortedRecord&)>& each) {
  if (runs_.runs().empty()) {
    visitSorted([&](const Entry& e) { each(e.record); });
    return;
  }
  spill();
  std::vector<Entry>().swap(entries_);
  std::string().swap(keys_);
  // Each merge reads its runs through buffers that together take half the bound.
  const std::size_t width = std::clamp<std::size_t>(bound_ / 16384, 4, kMostMergeWidth);
  const std::size_t buffer = std::max<std::size_t>(256, bound_ / 2 / (width + 1));
  const auto readers = [&](const SortRuns& runs, std::size_t from, std::size_t to) {
    std::vector<RunReader> group;
    for (std::size_t i = from; i < to; ++i) group.emplace_back(runs, runs.runs()[i], buffer);
    return group;
  };
  // Rounds of merges, from one file of runs to the other, until few enough runs are left.
  SortRuns other(answerFile_);
  while (runs_.runs().size() > width) {
    other.clear();
    RunWriter out(other, buffer);
    std::size_t merged = 0;
    for (std::size_t from = 0; from < runs_.runs().size(); from += width) {
      std::vector<RunReader> group =
          readers(runs_, from, std::min(runs_.runs().size(), from + width));
      mergeRuns(group, fields_, [&](const SortedRecord& r, std::string_view key) {
        watchNow(merged);
        out.write(r, key);
      });
      out.endRun();
    }
    std::swap(runs_, other);
  }
  std::vector<RunReader> group = readers(runs_, 0, runs_.runs().size());
  mergeRuns(group, fields_, [&](const SortedRecord& r, std::string_view) { each(r); });
}

}  // namespace quill::cli
