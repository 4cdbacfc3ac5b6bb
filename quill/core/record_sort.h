// RecordSorter: the records a command found, in --sort order (sort_order.h), in bounded memory.
// Each record is kept as its place in the answer file and the answers of the sort fields; when
// those reach the memory bound (taken as records come, never reserved) they are sorted and
// written out as a run (sort_runs.h), and the runs are merged at the end, a few at a time. With a
// limit of N, only the first N in order are kept, in a heap, and nothing else is sorted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/condition.h"
#include "core/sort_order.h"
#include "core/sort_runs.h"
#include "files/record_fetch.h"

namespace quill::cli {

// The memory bound of a sort, in bytes: QUILL_SORT_MEMORY when set (a plain number of bytes, at
// least 4096), else 256 MB. Throws Failure naming the variable for any other value.
std::size_t sortMemoryBound();

using SortedRecord = LinePlace;

class RecordSorter {
 public:
  RecordSorter(std::vector<SortField> fields, std::size_t memoryBound, std::string answerFile);
  ~RecordSorter();
  RecordSorter(const RecordSorter&) = delete;
  RecordSorter& operator=(const RecordSorter&) = delete;

  // Keeps only the first `n` records of the order (n >= 0). Before add().
  void limitTo(long long n);
  // Says the records come from a file of `bytes`, so that room for them is reserved (within the
  // bound, not touched) once rather than grown. Before add().
  void expectBytes(long long bytes);
  // Adds a record found at `record` with these answers. Throws Failure for a sort answer longer
  // than a sixteenth of the bound, Fault when a run cannot be written.
  void add(const SortedRecord& record, const Answers& answers);
  // Calls `each` for every record added, in order. Throws Fault.
  void forEach(const std::function<void(const SortedRecord&)>& each);
  // Long work that can be stopped: `watch` is called on the thread of add() and forEach()
  // while they sort or write many records without calling back (every 10 ms while the parts of
  // a sort in memory sort on their threads, the first time once every part's thread has begun,
  // before any compares).
  // Whatever it throws stops the sort there (the parts' threads abandon their sorts and are
  // joined) and comes out of add() or forEach(); the sorter is then good only to be destroyed.
  // Unwatched, nothing is looked at. Before add().
  void watchWith(std::function<void()> watch);

  struct Entry {
    // The first sort field's answer as a number that orders as it does where two differ
    // (sortPrefix), so that most comparisons read no key.
    std::uint64_t prefix = 0;
    SortedRecord record;
    std::uint64_t keyAt = 0;  // in keys_
  };

 private:
  void spill();
  // Calls the watch once in so many of these calls (a count kept in `records`).
  void watchNow(std::size_t& records);
  // Makes room for one more entry and `keyBytes` more key bytes within the bound, writing a run
  // when there is none.
  void makeRoom(std::size_t keyBytes);
  void addToHeap(const SortedRecord& record, const Answers& answers);
  void appendKey(const Answers& answers);
  // The keys of the entries kept, and nothing else, in keys_.
  void compactKeys();
  // Sorts the entries and calls `each` with every one in order.
  void visitSorted(const std::function<void(const Entry&)>& each);

  std::vector<SortField> fields_;
  std::size_t bound_;
  std::size_t longestAnswer_;
  std::string answerFile_;
  std::vector<Entry> entries_;
  std::string keys_;  // per entry, per sort field: length (4 bytes), number flag, the answer
  SortRuns runs_;
  long long limit_ = -1;
  bool heap_ = false;  // entries_ is a heap of the first limit_ records, the last on top
  std::function<void()> watch_;
};

}  // namespace quill::cli
