// Tallying: how many of the records that the conditions keep have each distinct answer of one
// field, or each pair of answers of two fields, in one pass over the answer file. Memory grows
// with the distinct answers counted, never with the file.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/condition.h"
#include "files/database.h"

namespace quill::cli {

struct TallyRequest {
  std::vector<int> fields;  // one or two, 0 for field 1
  bool fold = false;        // answers that differ only by case and blanks count as one
  bool byAnswer = false;    // in the answers' order, not the most frequent first
  bool quiet = false;       // no progress line
};

struct TallyRow {
  std::array<std::string, 2> answers;  // the second empty for one field
  long long count = 0;
};

struct Tally {
  long long records = 0;       // the records the conditions kept
  std::vector<TallyRow> rows;  // the most frequent first (ties in sort order), or by answer
};

// Counts the answers of the open answer file. Throws Failure for a line that is not a record,
// Fault for a failed read.
Tally tallyAnswers(const Database& db, const Matcher& matcher, const TallyRequest& request);

// Orders `rows` most frequent first, ties in the sort's order of the answers (first field, then
// second), or in that order alone with `byAnswer`.
void orderRows(std::vector<TallyRow>& rows, bool byAnswer);

// The totals of one side of a two-field tally (`which` 0 for the first field's answers), each
// answer once, ordered as orderRows orders.
std::vector<TallyRow> totalsOf(const std::vector<TallyRow>& rows, int which, bool byAnswer);

// The answer as --fold compares it: case folded, blanks around left out, a run of blanks inside
// as one blank.
std::string foldedAnswer(std::string_view answer);

}  // namespace quill::cli
