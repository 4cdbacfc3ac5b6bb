// FrequencySheet: what the view's frequency sheet shows of one field: each distinct answer of
// the records counted with its count, in the sheet's order (the most frequent first, or by
// answer or count either way), and where the sheet stands among them. No terminal and no file:
// the view feeds it the records and draws it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/answer_counts.h"
#include "core/tally.h"

namespace quill::cli {

class FrequencySheet {
 public:
  explicit FrequencySheet(int field) : field_(field) {}

  int field() const { return field_; }
  // Counts a record with this answer of the field.
  void add(std::string_view answer) {
    counts_.add(answer);
    ++records_;
    stale_ = true;
  }
  // Forgets every count (the file is counted anew).
  void clear();
  long long records() const { return records_; }

  // The rows in the sheet's order, made again after a count changed.
  const std::vector<TallyRow>& rows();

  // The order: by the column under the cursor (0 the answer, 1 the count), rising or falling;
  // again the same: the most frequent first.
  void sortBy(int column, bool descending);
  int column = 1;  // the column under the cursor
  // The cursor and the first row shown; kept on the cursor's answer when the rows change.
  long long cursor = 0;
  long long top = 0;
  void moveTo(long long pos, int page);

 private:
  int field_;
  AnswerCounts counts_;
  long long records_ = 0;
  bool stale_ = true;
  std::vector<TallyRow> rows_;
  int sortColumn_ = -1;  // -1: the most frequent first
  bool descending_ = false;
};

}  // namespace quill::cli
