// Screen: cells, cursor and pair of the text screen; writing with deferred wrap, scrolling.
#include "model/screen.h"

#include <algorithm>
#include <cstddef>

namespace quill {

std::string numberItem(long long n) {
  std::string digits = std::to_string(n);  // a negative number already carries its '-'
  if (n < 0) return digits + " ";
  return " " + digits + " ";
}

void fillCells(std::vector<Cell>& cells, int cols, Cell cell) {
  // One row cell by cell, the others copied from it: a copy runs many bytes at a time, and every
  // program fills whole screens as it starts.
  if (cells.empty()) return;
  const auto width = static_cast<std::ptrdiff_t>(cols);
  std::fill(cells.begin(), cells.begin() + width, cell);
  for (auto row = cells.begin() + width; row != cells.end(); row += width) {
    std::copy(cells.begin(), cells.begin() + width, row);
  }
}

Screen::Screen(int rows, int cols)
    : rows_(std::max(rows, 1)),
      cols_(std::max(cols, 1)),
      cells_(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_)) {
  fillCells(cells_, cols_, Cell{' ', pair_});
}

void Screen::clear() {
  fillCells(cells_, cols_, Cell{' ', pair_});
  row_ = 1;
  col_ = 1;
  wrapPending_ = false;
}

void Screen::setColours(int fg, int bg) {
  pair_.fg = static_cast<std::uint8_t>(std::clamp(fg, 0, 15));
  pair_.bg = static_cast<std::uint8_t>(std::clamp(bg, 0, 7));
}

void Screen::move(int row, int col) {
  row_ = std::clamp(row, 1, rows_);
  col_ = std::clamp(col, 1, cols_);
  wrapPending_ = false;
}

void Screen::write(std::string_view bytes) {
  for (const char c : bytes) {
    if (wrapPending_) endLine();
    cells_[indexOf(row_, col_)] = Cell{static_cast<unsigned char>(c), pair_};
    if (col_ == cols_) {
      wrapPending_ = true;
    } else {
      ++col_;
    }
  }
}

void Screen::endLine() {
  wrapPending_ = false;
  col_ = 1;
  if (row_ == rows_) {
    scrollUp();
  } else {
    ++row_;
  }
}

void Screen::print(std::string_view text) {
  write(text);
  endLine();
}

void Screen::eraseBack() {
  if (wrapPending_) {
    wrapPending_ = false;  // the last byte went into column 80, where the cursor still stands
  } else if (col_ > 1) {
    --col_;
  } else if (row_ > 1) {
    --row_;
    col_ = cols_;
  } else {
    return;  // row 1, column 1: nothing before it
  }
  cells_[indexOf(row_, col_)] = Cell{' ', pair_};
}

std::string Screen::rowText(int row) const {
  std::string text(static_cast<std::size_t>(cols_), ' ');
  for (int c = 1; c <= cols_; ++c) text[static_cast<std::size_t>(c - 1)] = at(row, c).ch;
  return text;
}

void Screen::put(int row, int col, Cell cell) {
  if (row < 1 || row > rows_ || col < 1 || col > cols_) return;
  cells_[indexOf(row, col)] = cell;
}

void Screen::scrollUp() {
  const auto width = static_cast<std::ptrdiff_t>(cols_);
  std::move(cells_.begin() + width, cells_.end(), cells_.begin());
  std::fill(cells_.end() - width, cells_.end(), Cell{' ', pair_});
}

}  // namespace quill
