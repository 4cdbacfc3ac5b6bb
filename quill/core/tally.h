// Tallying: how many of the records that the conditions keep have each distinct answer of one
// field, or each pair of answers of two fields, in one pass over the answer file. Memory grows
// with the distinct answers counted, never with the file.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/condition.h"
#include "files/database.h"
#include "files/ordered_chunks.h"

namespace quill::cli {

struct TallyRequest {
  std::vector<int> fields;  // one or two, 0 for field 1
  bool fold = false;        // answers that differ only by case and blanks count as one
  bool byAnswer = false;    // in the answers' order, not the most frequent first
  bool quiet = false;       // no progress line
  long long first = -1;     // one field: only this many rows are wanted in order (-1: all)
  // How the pass is cut into chunks on threads (a test cuts it small); the machine's default
  // without.
  std::optional<ChunkPlan> plan;
};

struct TallyRow {
  std::array<std::string, 2> answers;  // the second empty for one field
  long long count = 0;
};

struct Tally {
  long long records = 0;  // the records the conditions kept
  // The most frequent first (ties in sort order), or by answer; the rows past `first` unordered.
  std::vector<TallyRow> rows;
};

// Counts the answers of the open answer file. Throws Failure for a line that is not a record,
// Fault for a failed read.
Tally tallyAnswers(const Database& db, const Matcher& matcher, const TallyRequest& request);

// Orders `rows` most frequent first, ties in the sort's order of the answers (first field, then
// second), or in that order alone with `byAnswer`; with `first` at 0 or more, only the first
// that many (the rest after them in no order).
void orderRows(std::vector<TallyRow>& rows, bool byAnswer, long long first = -1);

// The totals of one side of a two-field tally (`which` 0 for the first field's answers), each
// answer once, ordered as orderRows orders.
std::vector<TallyRow> totalsOf(const std::vector<TallyRow>& rows, int which, bool byAnswer);

// The answer as --fold compares it: case folded, blanks around left out, a run of blanks inside
// as one blank.
std::string foldedAnswer(std::string_view answer);

}  // namespace quill::cli
