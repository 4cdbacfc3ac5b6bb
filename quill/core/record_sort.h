// RecordSorter: the records a command found, in --sort order (sort_order.h), in bounded memory.
// Each record is kept as its place in the answer file and the answers of the sort fields; when
// those exceed the memory bound they are sorted and written out as a run to an unlinked
// temporary file beside the answer file, and the runs are merged at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/condition.h"
#include "core/sort_order.h"
#include "files/record_fetch.h"
#include "files/temp_file.h"

namespace quill::cli {

// The memory bound of a sort, in bytes: QUILL_SORT_MEMORY when set to a number of at least
// 4096, else 256 MB.
std::size_t sortMemoryBound();

using SortedRecord = LinePlace;

class RecordSorter {
 public:
  RecordSorter(std::vector<SortField> fields, std::size_t memoryBound, std::string answerFile);
  ~RecordSorter();
  RecordSorter(const RecordSorter&) = delete;
  RecordSorter& operator=(const RecordSorter&) = delete;

  // Adds a record found at `record` with these answers. Throws Failure for a sort answer too
  // long for the bound, Fault when a run cannot be written.
  void add(const SortedRecord& record, const Answers& answers);
  // Calls `each` for every record added, in order. Throws Fault.
  void forEach(const std::function<void(const SortedRecord&)>& each);

  struct Entry {
    // The first sort field's answer as a number that orders as it does where two differ
    // (sortPrefix), so that most comparisons read no key.
    std::uint64_t prefix = 0;
    SortedRecord record;
    std::uint64_t keyAt = 0;  // in keys_
  };

 private:
  void spill();

  std::vector<SortField> fields_;
  std::size_t bound_;
  std::size_t longestKey_;
  std::string answerFile_;
  std::vector<Entry> entries_;
  std::string keys_;  // per entry, per sort field: length (4 bytes), number flag, the answer
  std::vector<TempFile> runs_;  // temporary files, their names removed, each a sorted run
};

}  // namespace quill::cli
