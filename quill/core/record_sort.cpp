// Sorting in memory, runs written to temporary files, and their merge.
#include "core/record_sort.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <queue>

#include "base/fault.h"
#include "core/case_fold.h"
#include "core/decimal.h"
#include "core/failure.h"
#include "files/checked_calls.h"
#include "files/temporaries.h"

namespace quill::cli {
namespace {

constexpr std::size_t kDefaultBound = std::size_t{256} << 20;
constexpr std::size_t kLeastBound = 4096;
// Runs merged at once; more are merged in rounds.
constexpr std::size_t kMergeWidth = 64;
constexpr std::size_t kRunBuffer = std::size_t{256} << 10;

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
std::uint64_t sortPrefix(std::string_view answer, bool number, bool descending) {
  std::uint64_t prefix = 0;
  if (number) {
    const Decimal d = *readDecimal(answer);
    std::string text = d.negative ? "-" : "";
    text += d.whole.empty() ? "0" : std::string(d.whole);
    text += ".";
    text += d.fraction;
    double value = std::strtod(text.c_str(), nullptr);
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

// A run as a file written once and read back in order.
class RunFile {
 public:
  RunFile(int fd, const std::string& name) : fd_(fd), name_(name) {}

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
    if (buffer_.size() >= kRunBuffer) flush();
  }
  void flush() {
    writeAll(fd_, buffer_, name_);
    buffer_.clear();
  }
  // Starts reading from the beginning; false for an empty run.
  bool rewind() {
    flush();
    if (::lseek(fd_, 0, SEEK_SET) < 0) throw systemFault("cannot read back", name_, errno);
    buffer_.clear();
    at_ = 0;
    return next();
  }
  // Reads the next record into record() and key(); false at the end.
  bool next() {
    if (!fill(24)) return false;
    const char* p = buffer_.data() + at_;
    std::int64_t line;
    std::int64_t offset;
    std::memcpy(&line, p, 8);
    std::memcpy(&offset, p + 8, 8);
    record_.line = line;
    record_.offset = offset;
    record_.length = readU32(p + 16);
    const std::size_t size = readU32(p + 20);
    if (!fill(24 + size))
      throw Fault("the sort's temporary file " + quotedName(name_) + " ends early");
    key_.assign(buffer_.data() + at_ + 24, size);
    at_ += 24 + size;
    return true;
  }
  const SortedRecord& record() const { return record_; }
  const std::string& key() const { return key_; }
  int fd() const { return fd_; }

 private:
  // Makes `n` bytes from at_ available; false at the end of the file.
  bool fill(std::size_t n) {
    if (buffer_.size() - at_ >= n) return true;
    buffer_.erase(0, at_);
    at_ = 0;
    while (buffer_.size() < n) {
      const std::size_t had = buffer_.size();
      buffer_.resize(had + std::max(kRunBuffer, n - had));
      const ssize_t got = ::read(fd_, buffer_.data() + had, buffer_.size() - had);
      if (got < 0 && errno == EINTR) {
        buffer_.resize(had);
        continue;
      }
      if (got < 0) throw systemFault("cannot read", name_, errno);
      buffer_.resize(had + static_cast<std::size_t>(got));
      if (got == 0) return false;
    }
    return true;
  }

  int fd_;
  std::string name_;
  std::string buffer_;
  std::size_t at_ = 0;
  SortedRecord record_;
  std::string key_;
};

// Merges the runs in order, calling `each` with every record and its key.
void mergeRuns(std::vector<RunFile>& runs, const std::vector<SortField>& fields,
               const std::function<void(const SortedRecord&, std::string_view)>& each) {
  const auto later = [&](const RunFile* a, const RunFile* b) {
    return before(b->key().data(), b->record().line, a->key().data(), a->record().line, fields);
  };
  std::priority_queue<RunFile*, std::vector<RunFile*>, decltype(later)> heads(later);
  for (RunFile& run : runs) {
    if (run.rewind()) heads.push(&run);
  }
  while (!heads.empty()) {
    RunFile* run = heads.top();
    heads.pop();
    each(run->record(), run->key());
    if (run->next()) heads.push(run);
  }
}

}  // namespace

std::size_t sortMemoryBound() {
  const char* text = std::getenv("QUILL_SORT_MEMORY");
  if (text == nullptr || *text == '\0') return kDefaultBound;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(text, &end, 10);
  if (*end != '\0' || n < kLeastBound) return kDefaultBound;
  return static_cast<std::size_t>(n);
}

RecordSorter::RecordSorter(std::vector<SortField> fields, std::size_t memoryBound,
                           std::string answerFile)
    : fields_(std::move(fields)),
      bound_(memoryBound),
      longestKey_(memoryBound / 16),
      answerFile_(std::move(answerFile)) {
  // Reserved, not touched: pages are taken as records come.
  entries_.reserve(bound_ / 2 / sizeof(Entry));
  keys_.reserve(bound_ / 2);
}

RecordSorter::~RecordSorter() = default;

void RecordSorter::add(const SortedRecord& record, const Answers& answers) {
  std::size_t size = 0;
  for (const SortField& f : fields_) size += 5 + answers[static_cast<std::size_t>(f.field)].size();
  if (size > longestKey_) {
    std::size_t longest = 0;
    int field = 0;
    for (const SortField& f : fields_) {
      const std::size_t n = answers[static_cast<std::size_t>(f.field)].size();
      if (n >= longest) longest = n, field = f.field;
    }
    throw placedFailure(answerFile_, record.line,
                        "the answer in field " + std::to_string(field + 1) + " is " +
                            std::to_string(longest) + " bytes, more than the " +
                            std::to_string(longestKey_) +
                            " that --sort orders by (a sixteenth of its memory bound, "
                            "QUILL_SORT_MEMORY)");
  }
  if (entries_.size() == entries_.capacity() || keys_.size() + size > keys_.capacity()) spill();
  const SortField& first = fields_.front();
  const std::string_view firstAnswer = answers[static_cast<std::size_t>(first.field)];
  entries_.push_back(Entry{sortPrefix(firstAnswer, isSortNumber(firstAnswer), first.descending),
                           record, keys_.size()});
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

void RecordSorter::spill() {
  if (entries_.empty()) return;
  const char* keys = keys_.data();
  std::sort(entries_.begin(), entries_.end(),
            [&](const Entry& a, const Entry& b) { return entryBefore(a, b, keys, fields_); });
  TempFile temp = TempFile::beside(answerFile_, kSortPurpose);
  const std::string path = temp.path();
  temp.removeName();
  RunFile run(temp.fd(), path);
  runs_.push_back(std::move(temp));
  for (const Entry& e : entries_) {
    const char* key = keys + e.keyAt;
    run.write(e.record, std::string_view(key, keyLength(key, fields_.size())));
  }
  run.flush();
  entries_.clear();
  keys_.clear();
}

void RecordSorter::forEach(const std::function<void(const SortedRecord&)>& each) {
  if (runs_.empty()) {
    const char* keys = keys_.data();
    std::sort(entries_.begin(), entries_.end(),
              [&](const Entry& a, const Entry& b) { return entryBefore(a, b, keys, fields_); });
    for (const Entry& e : entries_) each(e.record);
    return;
  }
  spill();
  // Rounds of merges until few enough runs are left to merge into the output.
  while (runs_.size() > kMergeWidth) {
    std::vector<TempFile> merged;
    for (std::size_t from = 0; from < runs_.size(); from += kMergeWidth) {
      const std::size_t to = std::min(runs_.size(), from + kMergeWidth);
      std::vector<RunFile> group;
      for (std::size_t i = from; i < to; ++i)
        group.emplace_back(runs_[i].fd(), answerFile_ + " (sort run)");
      TempFile temp = TempFile::beside(answerFile_, kSortPurpose);
      const std::string path = temp.path();
      temp.removeName();
      RunFile out(temp.fd(), path);
      mergeRuns(group, fields_,
                [&](const SortedRecord& r, std::string_view key) { out.write(r, key); });
      out.flush();
      merged.push_back(std::move(temp));
    }
    runs_ = std::move(merged);
  }
  std::vector<RunFile> group;
  for (const TempFile& run : runs_) group.emplace_back(run.fd(), answerFile_ + " (sort run)");
  mergeRuns(group, fields_, [&](const SortedRecord& r, std::string_view) { each(r); });
}

}  // namespace quill::cli
