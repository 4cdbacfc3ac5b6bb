// Text into cells.
#include "view/cells.h"

#include <algorithm>

namespace quill::cli {

void putText(Screen& screen, int row, int col, int width, std::string_view text, Pair pair,
             bool more) {
  if (width <= 0) return;
  const bool cut = more || text.size() > static_cast<std::size_t>(width);
  // The last cell is kept for the mark: ABCDEFG in width 5 shows ABCD and the mark. With `more`,
  // AB in width 5 shows AB, two blanks and the mark.
  const int shown =
      cut ? std::min(width - 1, static_cast<int>(text.size())) : static_cast<int>(text.size());
  for (int i = 0; i < width; ++i) {
    Cell cell{' ', pair, false};
    if (i < shown) {
      cell.ch = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
    } else if (cut && i == width - 1) {
      cell.cut = true;
    }
    screen.put(row, col + i, cell);
  }
}

void putRow(Screen& screen, int row, std::string_view text, Pair pair) {
  const auto cols = static_cast<std::size_t>(screen.cols());
  // The text is trimmed to the screen first, so the last argument must say that it went on.
  putText(screen, row, 1, screen.cols(), text.substr(0, std::min(cols, text.size())), pair,
          text.size() > cols);
}

std::vector<std::string_view> wrapRows(std::string_view text, int width) {
  // A width of 0 would never move the loop on. Ten characters at width 4 give rows of 4, 4 and 2,
  // which are views into `text` and last no longer than it does.
  const auto w = static_cast<std::size_t>(std::max(1, width));
  std::vector<std::string_view> rows;
  for (std::size_t at = 0; at < text.size(); at += w) rows.push_back(text.substr(at, w));
  if (rows.empty()) rows.emplace_back();
  return rows;
}

}  // namespace quill::cli
