// TerminalModel: the escape sequences and UTF-8 that the painter sends, applied to 80 x 25 cells.
#include "terminal_model.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace quill::test {
namespace {

// Plays the terminal for the painter's output: feed() takes one byte at a time and holds an
// unfinished escape sequence or UTF-8 character in `pending_`, so input may be split anywhere
// between calls. Finished characters go to put(), finished CSI sequences to sequence(), and both
// work on the shared cursor and colours. Whatever is not understood adds a line to `problems_` and
// decoding goes on, so a test should look at the problems as well as the cells.
std::string hex(unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%02X", value);
  return buffer;
}

// Turns a place counted from 1 into an array index, row by row: (2, 1) gives 80 and (25, 80) gives
// 1999. It checks no bounds.
std::size_t indexOf(int row, int col) {
  return static_cast<std::size_t>((row - 1) * TerminalModel::kCols + (col - 1));
}

// The numbers of a parameter string; an empty parameter is -1 (its default).
std::vector<int> numbers(std::string_view params) {
  std::vector<int> out{-1};
  for (const char c : params) {
    if (c == ';') {
      out.push_back(-1);
    } else if (c >= '0' && c <= '9') {
      // The first digit replaces the -1 and later ones add on: ";12" becomes {-1, 12}.
      out.back() = std::max(out.back(), 0) * 10 + (c - '0');
    }
  }
  return out;
}

int numberOr(const std::vector<int>& n, std::size_t i, int fallback) {
  return i < n.size() && n[i] >= 0 ? n[i] : fallback;
}

// The length a lead byte announces; 0 for ASCII, continuation bytes and bytes that cannot start a
// character, such as 0xC0 and 0xFF.
int utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

TerminalModel::TerminalModel(bool bce, ModelCell fill) : bce_(bce) { cells_.fill(fill); }

const ModelCell& TerminalModel::at(int row, int col) const { return cells_[indexOf(row, col)]; }

void TerminalModel::feed(std::string_view bytes) {
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (pending_.empty()) {
      if (b == 0x1b || utf8Length(b) > 0) {
        pending_.push_back(c);
      } else if (b < 0x20 || b == 0x7f) {
        problems_.push_back("control byte " + hex(b));
      } else if (b < 0x80) {
        put(b);
      } else {
        problems_.push_back("bad UTF-8 byte " + hex(b));
      }
      continue;
    }
    if (pending_[0] == '\x1b') {
      if (pending_.size() == 1) {
        if (b == '[') {
          pending_.push_back(c);
        } else if (b == '>' || b == '=') {
          pending_.clear();  // keypad mode
        } else {
          problems_.push_back("ESC followed by " + hex(b));
          pending_.clear();
        }
      } else if (b >= 0x20 && b <= 0x3F) {
        pending_.push_back(c);
      } else if (b >= 0x40 && b <= 0x7E) {
        // Drops the "ESC [" in front, leaving parameters and any intermediate bytes.
        const std::string params = pending_.substr(2);
        pending_.clear();
        sequence(params, static_cast<char>(b));
      } else {
        problems_.push_back("byte " + hex(b) + " inside a CSI sequence");
        pending_.clear();
      }
      continue;
    }
    // UTF-8.
    if (b < 0x80 || b > 0xBF) {
      problems_.push_back("broken UTF-8 before " + hex(b));
      pending_.clear();
      continue;
    }
    pending_.push_back(c);
    const auto lead = static_cast<unsigned char>(pending_[0]);
    const int length = utf8Length(lead);
    if (static_cast<int>(pending_.size()) < length) continue;
    // The mask keeps the lead's payload bits and each later byte adds six: for C3 A9, 0xC3 & 0x1F
    // is 3, and 3 << 6 | 0x29 is U+00E9.
    char32_t ch = lead & (0x7F >> length);
    for (std::size_t i = 1; i < pending_.size(); ++i) {
      ch = (ch << 6) | (static_cast<unsigned char>(pending_[i]) & 0x3F);
    }
    pending_.clear();
    if (ch < 0xA0 || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) {
      problems_.push_back("code point " + hex(static_cast<unsigned>(ch)) + " shown");
      continue;
    }
    put(ch);
  }
}

void TerminalModel::put(char32_t ch) {
  // The cell stores the colour worked out now, so a later SGR does not change text already shown.
  cells_[indexOf(row_, col_)] = ModelCell{ch, fg(), bg_};
  if (col_ < kCols) ++col_;  // line wrap is off: the last column is written over
}

void TerminalModel::eraseCells(int row, int from, int to) {
  const ModelCell blank = bce_ ? ModelCell{U' ', fg(), bg_} : ModelCell{U' ', -1, -1};
  // Clamping lets callers pass a range that runs past the row's end.
  for (int c = std::max(from, 1); c <= std::min(to, static_cast<int>(kCols)); ++c) {
    cells_[indexOf(row, c)] = blank;
  }
}

void TerminalModel::sequence(std::string_view params, char final) {
  if (!params.empty() && params[0] == '?') {
    if (final != 'h' && final != 'l') problems_.push_back("private sequence ending " + hex(final));
    return;  // modes: wrap, cursor shown, alternate screen
  }
  const std::vector<int> n = numbers(params);
  switch (final) {
    case 'H':
    case 'f':
      row_ = std::clamp(numberOr(n, 0, 1), 1, static_cast<int>(kRows));
      col_ = std::clamp(numberOr(n, 1, 1), 1, static_cast<int>(kCols));
      return;
    case 'C':
      // A count of 0 moves by 1 as a missing one does, and the cursor stops at the edge: 5 from
      // column 78 ends at 80.
      col_ = std::min(col_ + std::max(numberOr(n, 0, 1), 1), static_cast<int>(kCols));
      return;
    case 'D':
      col_ = std::max(col_ - std::max(numberOr(n, 0, 1), 1), 1);
      return;
    case 'm':
      sgr(params);
      return;
    case 'J': {
      const int mode = numberOr(n, 0, 0);
      for (int r = 1; r <= kRows; ++r) {
        // Whole rows below (mode 0) or above (mode 1) the cursor go here, and the cursor's own row
        // is erased in part below. The cursor does not move.
        if (mode == 2 || (mode == 0 && r > row_) || (mode == 1 && r < row_)) {
          eraseCells(r, 1, kCols);
        } else if (r == row_) {
          if (mode == 0) eraseCells(r, col_, kCols);
          if (mode == 1) eraseCells(r, 1, col_);
        }
      }
      return;
    }
    case 'K': {
      const int mode = numberOr(n, 0, 0);
      if (mode == 0) eraseCells(row_, col_, kCols);
      if (mode == 1) eraseCells(row_, 1, col_);
      if (mode == 2) eraseCells(row_, 1, kCols);
      return;
    }
    case 'X':
      // The count includes the cursor's cell: 5 from column 10 erases 10 to 14.
      eraseCells(row_, col_, col_ + std::max(numberOr(n, 0, 1), 1) - 1);
      return;
    default:
      problems_.push_back("CSI sequence ending " + hex(static_cast<unsigned char>(final)));
  }
}

void TerminalModel::sgr(std::string_view params) {
  for (const int p : numbers(params)) {
    // An empty parameter means 0, so a bare "CSI m" resets everything.
    const int v = p < 0 ? 0 : p;
    if (v == 0) {
      fg_ = 7;
      fgBright_ = false;
      bold_ = false;
      bg_ = 0;
    } else if (v == 1) {
      bold_ = true;
    } else if (v == 22) {
      bold_ = false;
    } else if (v >= 30 && v <= 37) {
      // Bold is added in fg(), not here: after "1;31" this holds 1 and fg() gives 9, and a later
      // 22 brings it back to 1.
      fg_ = v - 30;
      fgBright_ = false;
    } else if (v == 39) {
      fg_ = 7;
      fgBright_ = false;
    } else if (v >= 40 && v <= 47) {
      bg_ = v - 40;
    } else if (v == 49) {
      bg_ = 0;
    } else if (v >= 90 && v <= 97) {
      fg_ = v - 90 + 8;
      fgBright_ = true;
    } else {
      problems_.push_back("SGR " + std::to_string(v));
    }
  }
}

}  // namespace quill::test
