// Stats: what the answers of fields say as numbers, among the records the conditions keep, in
// one pass over the answer file: how many were counted, empty, not numbers (as the conditions
// < and > read numbers), and of the numbers the least, the greatest, the sum, the mean, the
// median and the quartiles (linear interpolation between closest ranks, the method of R's
// default, NumPy's and datamash's: rank (n - 1) * p counted from 0), all exact. The numbers are
// kept for the median and quartiles up to the sort's memory bound; past it those are left out and
// `quantilesKept` says so. With a --by field, all of it per answer of that field.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/condition.h"
#include "core/exact_decimal.h"
#include "files/ordered_chunks.h"

namespace quill::cli {

struct StatsRequest {
  std::vector<int> fields;  // 0 for field 1
  int by = -1;              // the field whose answers group the records, or -1
  bool quiet = false;
  bool passLinesNotRecords = false;  // leave out lines that are no record (else a Failure)
  // How the pass is cut into chunks on threads (a test cuts it small); the machine's default
  // without.
  std::optional<ChunkPlan> plan;
};

struct FieldFigures {
  long long count = 0;
  long long empty = 0;  // no answer, or only blanks
  long long notNumbers = 0;
  // Of the numbers, when there is one: nothing for a field with no numbers.
  std::optional<ExactDecimal> min, max, sum, mean;
  // Nothing too when the numbers were more than the memory bound holds.
  std::optional<ExactDecimal> median, q1, q3;
};

struct StatsGroup {
  std::string answer;                // of the --by field; empty without one
  std::vector<FieldFigures> fields;  // in the request's order
};

struct Stats {
  std::vector<StatsGroup> groups;  // in the sort's order of the --by answers; one without --by
  bool quantilesKept = true;       // false when the numbers outgrew the memory bound
};

// Reads the open answer file `fd` (named `answerFile` in messages) from its offset to its end.
// Throws Failure for a line that is not a record, Fault for a failed read. `memoryBound` is the
// bytes the numbers kept may take (sortMemoryBound()).
Stats statsOf(int fd, const std::string& answerFile, const Matcher& matcher,
              const StatsRequest& request, std::size_t memoryBound);

}  // namespace quill::cli
