// ShownRecords: which lines of the answer file the table shows and where it stands among them:
// every line in line order, or the order a filter or a sort made; the cursor, the first row
// shown and the page. No terminal and no file: the view tells it what the file holds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/condition.h"
#include "core/sort_order.h"

namespace quill::cli {

class ShownRecords {
 public:
  // `lines`: how many lines of the file are known so far (the line order shows them all).
  explicit ShownRecords(std::function<long long()> lines) : lines_(std::move(lines)) {}

  // The records shown, and line `pos` of them (0-based; a line of the file, 0-based).
  long long count() const;
  long long lineAt(long long pos) const;
  // Where `line` is among the records shown, or -1.
  long long find(long long line) const;
  bool ordered() const { return order_.has_value(); }

  // The order a filter or a sort made (nothing: line order). The cursor stays on its line where
  // that is still shown, else at the top.
  void setOrder(std::optional<std::vector<std::uint32_t>> order);
  // A line appended to the file joins the order at `pos` (the end when -1).
  void join(long long line, long long pos = -1);
  // Line `line` was removed from the file, or one put in before it; the order follows.
  void lineRemoved(long long line);
  void lineInserted(long long line, long long pos);

  // The cursor and the first row shown.
  long long cursor() const { return pos_; }
  long long top() const { return top_; }
  int page() const { return page_; }
  void setPage(int rows);
  void moveTo(long long pos);
  // Places the cursor on `line` where it is shown; false (the cursor kept) where not.
  bool placeOn(long long line);
  // By whole pages (the top and the cursor both; negative: back) or half pages.
  void scrollBy(long long rows);
  // Keeps the cursor inside the records and on the page.
  void clamp();

  // The filter and its text as typed, the sort keys in turn.
  std::optional<Matcher> filter;
  std::string filterText;
  std::vector<SortField> sort;
  // While sorted: how many of the first records shown are in the sort's order (the lines that
  // are no records follow them).
  long long sortedCount = 0;

 private:
  std::function<long long()> lines_;
  std::optional<std::vector<std::uint32_t>> order_;
  long long pos_ = 0;
  long long top_ = 0;
  int page_ = 1;
};

}  // namespace quill::cli
