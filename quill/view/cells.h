// Text into cells: every picture of the view (the table, the card, the pages, the prompts and the
// status row) writes its code page 437 text into the Screen through these.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/screen.h"

namespace quill::cli {

// Writes `text` at (row, col) in `pair` into exactly `width` cells, the rest blank; a longer text
// (or one known to go on, `more`) ends in the cut mark in its last cell.
void putText(Screen& screen, int row, int col, int width, std::string_view text, Pair pair,
             bool more = false);
// The same across the whole of screen row `row`.
void putRow(Screen& screen, int row, std::string_view text, Pair pair);
// `text` cut into rows of `width` cells (at least one row, empty for an empty text).
std::vector<std::string_view> wrapRows(std::string_view text, int width);

}  // namespace quill::cli
