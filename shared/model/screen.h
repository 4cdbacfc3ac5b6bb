// Screen: the in-memory picture of the text screen, the one truth for what is shown: 80 x 25
// for the four programs, the window's size for the table view. Rows and columns are 1-based.
// Pure: no I/O.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// A colour pair of the PC text palette: foreground 0 to 15, background 0 to 7.
// `style` marks cells beyond colour, for terminals that show few or no colours: kReverse and
// kUnderline. The four programs never set it.
struct Pair {
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  std::uint8_t style = 0;
  static constexpr std::uint8_t kReverse = 1;
  static constexpr std::uint8_t kUnderline = 2;
  friend bool operator==(const Pair&, const Pair&) = default;
};

struct Cell {
  unsigned char ch = ' ';
  Pair pair;
  // The cell shows the mark of a cut text (…) in place of ch's glyph.
  bool cut = false;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Sets every cell of `cells`, rows of `cols` cells, to `cell`.
void fillCells(std::vector<Cell>& cells, int cols, Cell cell);

// A number item as printed on the screen and the printer: a blank, the decimal digits, a blank
// (" 12 "); a negative number shows its minus sign in place of the first blank.
std::string numberItem(long long n);

class Screen {
 public:
  // The size of the four programs' screen, and of a Screen made without one.
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  Screen() : Screen(kRows, kCols) {}
  // A screen of `rows` x `cols` cells, each at least 1.
  Screen(int rows, int cols);

  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // Blanks every cell in the current pair; the cursor goes to row 1, column 1.
  void clear();
  void setColours(int fg, int bg);
  // Moves the cursor; out-of-range values are clamped to the screen.
  void move(int row, int col);

  // Writes bytes at the cursor. A byte written in column 80 leaves the cursor there with a wrap
  // pending; the next byte goes to column 1 of the next row, and that wrap on row 25 scrolls the
  // screen up one row.
  void write(std::string_view bytes);
  // Ends the line: cursor to column 1 of the next row; on row 25 the screen scrolls up one row.
  // A pending wrap is taken by the line end, so a print of exactly 80 characters takes one row.
  void endLine();
  // write(text), then endLine().
  void print(std::string_view text);
  // Takes back the last written byte of a typed line: the cursor goes back one cell (across a
  // row boundary too, but never above row 1) and that cell is blanked in the current pair.
  void eraseBack();
  // Writes one cell as it is, at (row, col), the cursor left where it was; nothing outside the
  // screen.
  void put(int row, int col, Cell cell);

  // The cell at (row, col); out-of-range values are clamped to the screen.
  const Cell& at(int row, int col) const { return cells_[indexOf(row, col)]; }
  // All the cells, row after row: the cell at (row, col) is cells()[(row - 1) * cols() + col - 1].
  const Cell* cells() const { return cells_.data(); }
  int row() const { return row_; }
  int col() const { return col_; }
  bool wrapPending() const { return wrapPending_; }
  Pair pair() const { return pair_; }
  // The bytes of one row.
  std::string rowText(int row) const;

  friend bool operator==(const Screen&, const Screen&) = default;

 private:
  // The place of (row, col) in cells_, out-of-range values clamped to the screen.
  std::size_t indexOf(int row, int col) const {
    row = row < 1 ? 1 : (row > rows_ ? rows_ : row);
    col = col < 1 ? 1 : (col > cols_ ? cols_ : col);
    return static_cast<std::size_t>((row - 1) * cols_ + (col - 1));
  }

  void scrollUp();

  int rows_;
  int cols_;
  std::vector<Cell> cells_;
  Pair pair_;
  int row_ = 1;
  int col_ = 1;
  bool wrapPending_ = false;
};

}  // namespace quill
