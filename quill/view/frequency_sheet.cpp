// FrequencySheet: the counts in the sheet's order.
#include "view/frequency_sheet.h"

#include <algorithm>

namespace quill::cli {

// rows_ and the cursor are left alone, so the next rows() can still see which answer the cursor
// was on.
void FrequencySheet::clear() {
  counts_ = AnswerCounts();
  records_ = 0;
  stale_ = true;
}

const std::vector<TallyRow>& FrequencySheet::rows() {
  if (!stale_) return rows_;
  std::string current;
  // The cursor's answer is noted before the rows are rebuilt, since its index may mean another
  // answer afterwards.
  const bool placed = cursor >= 0 && cursor < static_cast<long long>(rows_.size());
  if (placed) current = rows_[static_cast<std::size_t>(cursor)].answers[0];
  rows_.clear();
  for (const AnswerCounts::Entry& e : counts_.entries()) {
    rows_.push_back({{std::string(e.key), std::string()}, e.count});
  }
  // The answers' order, then by count where the count orders (ties stay in the answers' order).
  orderRows(rows_, true);
  if (sortColumn_ == 0 && descending_) std::reverse(rows_.begin(), rows_.end());
  if (sortColumn_ != 0) {
    // Column 1 without descending rises; anything else but column 0 falls, including the -1 that
    // sortBy() sets. Counts A 2, B 5, C 2 fall as B, A, C and rise as A, C, B.
    const bool rising = sortColumn_ == 1 && !descending_;
    std::stable_sort(rows_.begin(), rows_.end(), [rising](const TallyRow& a, const TallyRow& b) {
      return rising ? a.count < b.count : a.count > b.count;
    });
  }
  stale_ = false;
  if (placed) {
    // An answer that is gone leaves the cursor's number as it was; moveTo() brings it back into
    // range.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].answers[0] == current) cursor = static_cast<long long>(i);
    }
  }
  return rows_;
}

void FrequencySheet::sortBy(int by, bool descending) {
  // Asking for the same order twice drops it and returns to the sheet's own order, by falling
  // count.
  if (sortColumn_ == by && descending_ == descending) {
    sortColumn_ = -1;
    descending_ = false;
  } else {
    sortColumn_ = by;
    descending_ = descending;
  }
  stale_ = true;
}

void FrequencySheet::moveTo(long long pos, int page) {
  // rows() may rebuild and move the cursor itself, so it must run before the cursor is set.
  const long long count = static_cast<long long>(rows().size());
  cursor = std::clamp<long long>(pos, 0, std::max<long long>(0, count - 1));
  if (cursor < top) top = cursor;
  if (cursor >= top + page) top = cursor - page + 1;
  // With 25 rows, a page of 10 and pos 30, the cursor stops at 24 and top at 15. An empty sheet
  // gives 0 for both.
  top = std::clamp<long long>(top, 0, std::max<long long>(0, count - page));
}

}  // namespace quill::cli
