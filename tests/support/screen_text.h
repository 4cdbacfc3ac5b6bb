// Reading the Screen back in tests: row texts, cells and pairs, and a dump for failure messages.
#pragma once

#include <string>

#include "model/screen.h"

namespace quill::test {

// The text of a row, trailing blanks removed.
std::string rowText(const Screen& screen, int row);
// `count` cells of a row from `col` on, as bytes.
std::string cellsText(const Screen& screen, int row, int col, int count);
// True when `count` cells from (row, col) all hold `pair`.
bool allInPair(const Screen& screen, int row, int col, int count, Pair pair);
// True when every cell of rows `from` to `to` is in `pair`.
bool rowsInPair(const Screen& screen, int from, int to, Pair pair);
// The screen as lines of UTF-8, one a row, for failure messages.
std::string dump(const Screen& screen);

}  // namespace quill::test
