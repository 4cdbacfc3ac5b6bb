// Reading the Screen back in tests.
#include "screen_text.h"

#include "model/cp437.h"

namespace quill::test {

// Turns cells of a Screen into strings and yes-or-no answers that a test can compare. Rows and
// columns count from 1. Text comes back as the screen's own bytes, except in dump(), which
// converts it for display.
std::string rowText(const Screen& screen, int row) {
  std::string text = screen.rowText(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string cellsText(const Screen& screen, int row, int col, int count) {
  std::string text;
  // Stops at the last column, so the text may be shorter than `count`: on 80 columns, 5 cells from
  // column 78 give 3.
  for (int c = col; c < col + count && c <= screen.cols(); ++c) {
    text += static_cast<char>(screen.at(row, c).ch);
  }
  return text;
}

bool allInPair(const Screen& screen, int row, int col, int count, Pair pair) {
  for (int c = col; c < col + count; ++c) {
    if (!(screen.at(row, c).pair == pair)) return false;
  }
  return true;
}

bool rowsInPair(const Screen& screen, int from, int to, Pair pair) {
  for (int row = from; row <= to; ++row) {
    if (!allInPair(screen, row, 1, screen.cols(), pair)) return false;
  }
  return true;
}

std::string dump(const Screen& screen) {
  std::string out;
  for (int r = 1; r <= screen.rows(); ++r) {
    out += cp437::toDisplay(screen.rowText(r));
    out += '\n';
  }
  return out;
}

}  // namespace quill::test
