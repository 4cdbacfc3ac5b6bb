// ShownRecords: the order, the cursor and the page of the table.
#include "view/shown_records.h"

#include <algorithm>

namespace quill::cli {

// Keeps a cursor and a page's first row over a list of file lines. Without an order a position is
// the line number itself; with one, order_ maps positions to lines. Methods that change the order,
// the cursor or the page finish in clamp(), which brings cursor and top back into range.
long long ShownRecords::count() const {
  return order_ ? static_cast<long long>(order_->size()) : lines_();
}

long long ShownRecords::lineAt(long long pos) const {
  return order_ ? static_cast<long long>((*order_)[static_cast<std::size_t>(pos)]) : pos;
}

long long ShownRecords::find(long long line) const {
  if (!order_) return line >= 0 && line < lines_() ? line : -1;
  const auto at = std::find(order_->begin(), order_->end(), static_cast<std::uint32_t>(line));
  return at == order_->end() ? -1 : at - order_->begin();
}

void ShownRecords::setOrder(std::optional<std::vector<std::uint32_t>> order) {
  // Read before the order is replaced, as pos_ means another line afterwards.
  const long long line = count() > 0 ? lineAt(pos_) : -1;
  order_ = std::move(order);
  if (line < 0 || !placeOn(line)) {
    pos_ = 0;
    top_ = 0;
  }
  clamp();
}

void ShownRecords::join(long long line, long long pos) {
  if (!order_) return;
  const auto at = static_cast<std::uint32_t>(line);
  if (pos < 0 || pos >= count()) {
    order_->push_back(at);
  } else {
    order_->insert(order_->begin() + pos, at);
    if (pos <= pos_ && count() > 1) ++pos_;
  }
  clamp();
}

void ShownRecords::lineRemoved(long long line) {
  if (order_) {
    std::vector<std::uint32_t>& order = *order_;
    const long long was = find(line);
    if (was >= 0) {
      order.erase(order.begin() + was);
      // When the cursor's own line goes, pos_ stays and the next record moves under it.
      if (was < pos_) --pos_;
    }
    for (std::uint32_t& l : order) {
      if (l > line) --l;
    }
  }
  clamp();
}

void ShownRecords::lineInserted(long long line, long long pos) {
  if (order_) {
    std::vector<std::uint32_t>& order = *order_;
    // Shifted before the new line goes in, or its own number would move too.
    for (std::uint32_t& l : order) {
      if (l >= line) ++l;
    }
    pos = std::clamp<long long>(pos, 0, count());
    order.insert(order.begin() + pos, static_cast<std::uint32_t>(line));
    pos_ = pos;
  } else {
    pos_ = line;
  }
  clamp();
}

void ShownRecords::setPage(int rows) {
  page_ = std::max(1, rows);
  clamp();
}

void ShownRecords::moveTo(long long pos) {
  pos_ = pos;
  clamp();
}

bool ShownRecords::placeOn(long long line) {
  const long long at = find(line);
  if (at < 0) return false;
  moveTo(at);
  return true;
}

void ShownRecords::scrollBy(long long rows) {
  const long long last = std::max<long long>(0, count() - page_);
  // With 100 records and a page of 20, the top stops at 80; one already further down may stay
  // there.
  top_ = std::clamp(top_ + rows, 0LL, std::max(top_, last));
  pos_ += rows;
  clamp();
}

void ShownRecords::clamp() {
  const long long n = count();
  // In this order, because no records give -1 here, which the next test makes 0.
  if (pos_ >= n) pos_ = n - 1;
  if (pos_ < 0) pos_ = 0;
  if (top_ > pos_) top_ = pos_;
  if (pos_ >= top_ + page_) top_ = pos_ - page_ + 1;
  if (top_ < 0) top_ = 0;
}

}  // namespace quill::cli
