// Expected pictures: building them, comparing them with the pane, and the menu's options screen.
#include "screens.h"

#include <sstream>

namespace quill::e2e {

namespace {

// Builds an 80 by 25 grid of expected glyphs and colour pairs, then checks a captured pane against
// it. The drawing calls return the picture itself, so they chain, and a later call overwrites what
// an earlier one left in the same cells. waitForPicture captures the pane anew at each poll and
// keeps the latest list of differences, so a timeout reports the cells from the last comparison.
constexpr int kRows = 25;
constexpr int kCols = 80;

std::string describe(const std::string& glyph, PcPair pair) {
  std::ostringstream out;
  out << "'" << glyph << "' " << pair;
  return out.str();
}

}  // namespace

// Steps by the length the lead byte gives, without checking the bytes after it: "É" starts with
// 0xC3 and takes 2 bytes, "▄" starts with 0xE2 and takes 3.
std::vector<std::string> glyphs(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80             ? 1
                         : (lead & 0xE0) == 0xC0 ? 2
                         : (lead & 0xF0) == 0xE0 ? 3
                                                 : 4;
    out.emplace_back(text.substr(i, length));
    i += length;
  }
  return out;
}

// The spare row and column let cells be indexed from 1; index 0 is neither drawn nor compared.
Picture::Picture(PcPair fill) : cells_(kRows + 1, std::vector<Cell>(kCols + 1, Cell{" ", fill})) {}

Picture& Picture::put(int row, int col, std::string_view text, PcPair pair) {
  for (const std::string& glyph : glyphs(text)) {
    // A glyph outside the grid is dropped but still uses up its column, so a text put at column 0
    // shows from its second glyph on.
    if (row >= 1 && row <= kRows && col >= 1 && col <= kCols) cells_[row][col] = {glyph, pair};
    ++col;
  }
  return *this;
}

Picture& Picture::run(int row, int col, std::string_view glyph, int count, PcPair pair) {
  for (int c = col; c < col + count; ++c) put(row, c, glyph, pair);
  return *this;
}

Picture& Picture::label(int row, int col, std::string_view text, PcPair pair, int shadow) {
  put(row, col, text, pair);
  put(row, col - 1, "▄", kShadow);
  return run(row + 1, col - 1, "▀", shadow, kShadow);
}

std::vector<std::string> Picture::differences(const Cells& cells, std::size_t limit) const {
  std::vector<std::string> out;
  if (cells.rows() < kRows || cells.cols() < kCols) {
    out.push_back("the pane is " + std::to_string(cells.cols()) + " x " +
                  std::to_string(cells.rows()));
    return out;
  }
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const Cell& want = cells_[row][col];
      const TermCell& got = cells.at(row, col);
      if (got.glyph == want.glyph && got.pc() == want.pair) continue;
      // Tested before adding, so "..." appears when there is at least one difference more than
      // `limit`.
      if (out.size() == limit) {
        out.push_back("...");
        return out;
      }
      out.push_back("(" + std::to_string(row) + ", " + std::to_string(col) + "): got " +
                    describe(got.glyph, got.pc()) + ", want " + describe(want.glyph, want.pair));
    }
  }
  return out;
}

::testing::AssertionResult waitForPicture(const TmuxSession& session, const Picture& picture,
                                          std::string_view what) {
  std::vector<std::string> last;
  ::testing::AssertionResult waited = session.waitUntil(
      [&] {
        last = picture.differences(session.captureCells());
        return last.empty();
      },
      what);
  if (waited) return waited;
  std::ostringstream cells;
  for (const std::string& line : last) cells << "  " << line << "\n";
  return waited << "cells that differ:\n" << cells.str();
}

Picture optionsScreen() {
  Picture picture;
  picture.label(1, 32, " Quillorant 2.1 ", kLabel, 16);
  picture.put(7, 39, "▄", kShadow);
  picture.put(7, 40, "════:OPTIONS:═════════════", kBoxKey);
  picture.run(8, 40, " ", 26, kBoxKey);
  picture.put(9, 40, "  Construct Database      ", kBoxText);
  picture.put(10, 40, "  Answer Database         ", kBoxText);
  picture.put(11, 40, "  Find Info in Database   ", kBoxText);
  picture.put(12, 40, "  Delete Database         ", kBoxText);
  picture.put(13, 40, "  ESC will Quit           ", kBoxText);
  picture.run(14, 40, " ", 26, kBoxText);
  // These overwrite letters of the option lines, so they must come after them.
  picture.put(9, 42, "C", kBoxKey);
  picture.put(10, 42, "A", kBoxKey);
  picture.put(11, 42, "F", kBoxKey);
  picture.put(12, 42, "D", kBoxKey);
  picture.put(13, 42, "ESC", kBoxKey);
  for (int row = 8; row <= 14; ++row) picture.put(row, 39, "█", kShadow);
  // The box covers columns 40 to 65; its shadow, one column to the left, covers 39 to 64.
  picture.run(15, 39, "▀", 26, kShadow);
  return picture;
}

}  // namespace quill::e2e
