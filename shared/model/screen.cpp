// Screen: cells, cursor and pair of the text screen; writing with deferred wrap, scrolling.
#include "screen.h"

#include <algorithm>
#include <cstddef>

namespace quill {

std::string numberItem(long long n) {
  std::string digits = std::to_string(n);  // a negative number already carries its '-'
  if (n < 0) return digits + " ";
  return " " + digits + " ";
}

void fillCells(std::array<Cell, Screen::kRows * Screen::kCols>& cells, Cell cell) {
  // One row cell by cell, the others copied from it: a copy runs many bytes at a time, and every
  // program fills whole screens as it starts.
  std::fill(cells.begin(), cells.begin() + Screen::kCols, cell);
  for (auto row = cells.begin() + Screen::kCols; row != cells.end(); row += Screen::kCols) {
    std::copy(cells.begin(), cells.begin() + Screen::kCols, row);
  }
}

Screen::Screen() { fillCells(cells_, Cell{' ', pair_}); }

void Screen::clear() {
  fillCells(cells_, Cell{' ', pair_});
  row_ = 1;
  col_ = 1;
  wrapPending_ = false;
}

void Screen::setColours(int fg, int bg) {
  pair_.fg = static_cast<std::uint8_t>(std::clamp(fg, 0, 15));
  pair_.bg = static_cast<std::uint8_t>(std::clamp(bg, 0, 7));
}

void Screen::move(int row, int col) {
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(col, 1, kCols);
  wrapPending_ = false;
}

void Screen::write(std::string_view bytes) {
  for (const char c : bytes) {
    if (wrapPending_) endLine();
    cells_[indexOf(row_, col_)] = Cell{static_cast<unsigned char>(c), pair_};
    if (col_ == kCols) {
      wrapPending_ = true;
    } else {
      ++col_;
    }
  }
}

void Screen::endLine() {
  wrapPending_ = false;
  col_ = 1;
  if (row_ == kRows) {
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
    col_ = kCols;
  } else {
    return;  // row 1, column 1: nothing before it
  }
  cells_[indexOf(row_, col_)] = Cell{' ', pair_};
}

std::string Screen::rowText(int row) const {
  std::string text(kCols, ' ');
  for (int c = 1; c <= kCols; ++c) text[static_cast<std::size_t>(c - 1)] = at(row, c).ch;
  return text;
}

void Screen::scrollUp() {
  std::move(cells_.begin() + kCols, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kCols, cells_.end(), Cell{' ', pair_});
}

}  // namespace quill
