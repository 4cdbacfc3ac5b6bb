// Painter: the ECMA-48 bytes that bring the terminal from its front buffer to a Screen.
#include "model/painter.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <utility>

#include "model/cp437.h"

namespace quill {
namespace {

// The ANSI colour number of each base colour of the PC palette (PC 1 is blue, ANSI 1 is red).
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// With bce, a run of blanks in one pair is erased (ECH) in place of writing it when at least
// kEraseToEnd of its cells changed and it reaches the end of the row, or at least kEraseInside
// when it ends inside the row (the erase leaves the cursor at the run's start, so the next cell
// needs a move). Erasing in line (EL) or display (ED) is not used: on a
// terminal wider or taller than the screen they would colour cells outside it.
constexpr int kEraseToEnd = 5;
constexpr int kEraseInside = 12;

std::size_t indexOf(int row, int col, int cols) {
  return static_cast<std::size_t>((row - 1) * cols + (col - 1));
}

bool isBlank(const Cell& cell) { return cp437::showsBlank(cell.ch); }

// Two cells look the same: the same glyph in the same pair.
bool looksSame(const Cell& a, const Cell& b) {
  if (!(a.pair == b.pair) || a.cut != b.cut) return false;
  return a.cut || a.ch == b.ch || cp437::glyph(a.ch) == cp437::glyph(b.ch);
}

// The mark of a cut text, and what shows it without UTF-8.
constexpr char32_t kCutMark = U'\u2026';  // …
constexpr char kCutStandIn = '>';

// The style attributes of a pair, after an SGR 0 or a first paint: ";4" for underline, ";7" for
// reverse video. Nothing for the four programs' pairs, which have no style.
void appendStyle(std::string& out, std::uint8_t style) {
  if (style & Pair::kUnderline) out += ";4";
  if (style & Pair::kReverse) out += ";7";
}

// The sequences are appended to the paint's bytes in place: a paint of every cell sends a few
// hundred of them, and each start of a program pays for that paint.
int digits(int n) { return n >= 100 ? 3 : (n >= 10 ? 2 : 1); }

void appendNumber(std::string& out, int n) {
  char text[12];
  const auto end = std::to_chars(text, text + sizeof text, n).ptr;
  out.append(text, end);
}

void appendCsi(std::string& out, int n, char final) {
  out += "\x1b[";
  appendNumber(out, n);
  out += final;
}

// A relative move along the row; a count of 1 is the sequence's default and left out.
int alongLength(int n) { return n == 1 ? 3 : 3 + digits(n); }
void appendAlong(std::string& out, int n, char final) {
  if (n == 1) {
    out += "\x1b[";
    out += final;
  } else {
    appendCsi(out, n, final);
  }
}

int cupLength(int row, int col) {
  if (col == 1) return row == 1 ? 3 : 3 + digits(row);
  return 4 + digits(row) + digits(col);
}
void appendCup(std::string& out, int row, int col) {
  if (col == 1) {
    if (row == 1) {
      out += "\x1b[H";
    } else {
      appendCsi(out, row, 'H');
    }
    return;
  }
  out += "\x1b[";
  appendNumber(out, row);
  out += ';';
  appendNumber(out, col);
  out += 'H';
}

void appendFg(std::string& out, int fg, const Capabilities& caps) {
  const int base = kPcToAnsi[fg & 7];
  const bool bright = fg >= 8;
  if (caps.colours >= 16) {
    appendNumber(out, (bright ? 90 : 30) + base);
    return;
  }
  out += bright ? "1;" : "22;";
  appendNumber(out, 30 + base);
}

void appendBg(std::string& out, int bg) { appendNumber(out, 40 + kPcToAnsi[bg & 7]); }

void appendSgr(std::string& out, Pair pair, const Capabilities& caps) {
  out += "\x1b[";
  appendFg(out, pair.fg, caps);
  out += ';';
  appendBg(out, pair.bg);
  appendStyle(out, pair.style);
  out += 'm';
}

}  // namespace

std::string Painter::sgr(Pair pair, const Capabilities& caps) {
  std::string out;
  appendSgr(out, pair, caps);
  return out;
}

std::string Painter::enterSequence(bool switchScreen) {
  // Alternate screen, the terminal's own wrap off, cursor keys and keypad in normal mode.
  std::string out = switchScreen ? "\x1b[?1049h" : "";
  out += "\x1b[?7l\x1b[?1l\x1b>";
  return out;
}

std::string Painter::leaveSequence(bool leaveAltScreen) {
  std::string out = "\x1b[0m\x1b[?7h\x1b[?25h";
  // Clearing before leaving the alternate screen is unseen where there is one, and clears the
  // picture where there is none (the Linux console).
  if (leaveAltScreen) out += "\x1b[H\x1b[2J\x1b[?1049l";
  return out;
}

std::string Painter::clearSequence() { return "\x1b[0m\x1b[H\x1b[2J"; }

std::string Painter::noticeSequence(std::string_view text) {
  std::string out = leaveSequence(false) + clearSequence();
  out += text;
  return out;
}

namespace {

// One paint in the making: the bytes so far and the terminal state they leave.
class Frame {
 public:
  Frame(const Screen& screen, const Capabilities& caps, Pair& pen, bool& penKnown, int& row,
        int& col)
      : screen_(screen), caps_(caps), pen_(pen), penKnown_(penKnown), row_(row), col_(col) {}

  void glyph(const Cell& cell) {
    if (cell.cut) {
      if (caps_.utf8) {
        cp437::appendUtf8(out_, kCutMark);
      } else {
        out_ += kCutStandIn;
      }
    } else if (caps_.utf8) {
      cp437::appendUtf8(out_, cp437::glyph(cell.ch));
    } else if (caps_.eightBit) {
      out_ += cp437::showIn(*caps_.eightBit, cell.ch);
    } else {
      out_ += cp437::asciiStandIn(cell.ch);
    }
  }

  void setPen(Pair pair) {
    if (penKnown_ && pen_ == pair) return;
    if (!penKnown_ || pen_.style != pair.style) {
      // From SGR 0: the style goes with the colours.
      out_ += "\x1b[0;";
      appendFg(out_, pair.fg, caps_);
      out_ += ';';
      appendBg(out_, pair.bg);
      appendStyle(out_, pair.style);
      out_ += 'm';
    } else if (pen_.fg != pair.fg && pen_.bg != pair.bg) {
      appendSgr(out_, pair, caps_);
    } else if (pen_.fg != pair.fg) {
      out_ += "\x1b[";
      appendFg(out_, pair.fg, caps_);
      out_ += 'm';
    } else {
      out_ += "\x1b[";
      appendBg(out_, pair.bg);
      out_ += 'm';
    }
    pen_ = pair;
    penKnown_ = true;
  }

  // Puts the terminal cursor at (row, col) by the shortest of: writing the unchanged cells in
  // between (when they are in the pen's pair), a relative move along the row, or CUP.
  void moveTo(int row, int col, std::vector<Cell>& front) {
    if (row_ == row && col_ == col) return;
    const int absolute = cupLength(row, col);
    if (row_ == row && col_ >= 1) {
      const int relative = alongLength(col > col_ ? col - col_ : col_ - col);
      const std::size_t best = static_cast<std::size_t>(std::min(relative, absolute));
      if (col > col_ && penKnown_) {
        // Writing the cells in between, when that is no longer than a move.
        const std::size_t mark = out_.size();
        bool same = true;
        for (int c = col_; c < col && same && out_.size() - mark <= best; ++c) {
          const Cell& cell = screen_.at(row, c);
          same = cell.pair == pen_;
          glyph(cell);
        }
        if (same && out_.size() - mark <= best) {
          for (int c = col_; c < col; ++c)
            front[indexOf(row, c, screen_.cols())] = screen_.at(row, c);
          col_ = col;
          return;
        }
        out_.resize(mark);
      }
      if (relative < absolute) {
        if (col > col_) {
          appendAlong(out_, col - col_, 'C');
        } else {
          appendAlong(out_, col_ - col, 'D');
        }
        col_ = col;
        return;
      }
    }
    appendCup(out_, row, col);
    row_ = row;
    col_ = col;
    jumped_ = true;
  }

  // Writes one cell at the cursor; the cursor goes on one cell, or stays in the last column.
  void write(int row, int col, const Cell& cell) {
    setPen(cell.pair);
    glyph(cell);
    row_ = row;
    col_ = std::min(col + 1, screen_.cols());
    wrote_ = true;
  }

  // Erases n cells from the cursor in the pen's background; the cursor stays.
  void erase(int n) {
    appendCsi(out_, n, 'X');
    wrote_ = true;
  }

  std::string& out() { return out_; }
  bool jumped() const { return jumped_; }
  bool wrote() const { return wrote_; }
  void forgetJumps() { jumped_ = false; }

 private:
  const Screen& screen_;
  const Capabilities& caps_;
  Pair& pen_;
  bool& penKnown_;
  int& row_;
  int& col_;
  std::string out_;
  bool jumped_ = false;
  bool wrote_ = false;
};

}  // namespace

namespace {

// The pair that the most blank cells of the screen have.
Pair commonestBlankPair(const Screen& screen) {
  std::array<int, 16 * 8> count{};
  Pair best = screen.at(1, 1).pair;
  int bestCount = 0;
  for (int r = 1; r <= screen.rows(); ++r) {
    for (int c = 1; c <= screen.cols(); ++c) {
      const Cell& cell = screen.at(r, c);
      if (!isBlank(cell)) continue;
      const int n = ++count[static_cast<std::size_t>((cell.pair.fg & 15) * 8 + (cell.pair.bg & 7))];
      if (n > bestCount) {
        bestCount = n;
        best = cell.pair;
      }
    }
  }
  return best;
}

}  // namespace

std::string Painter::paint(const Screen& screen) {
  const int cols = screen.cols();
  if (frontRows_ != screen.rows() || frontCols_ != cols) {
    frontRows_ = screen.rows();
    frontCols_ = cols;
    front_.assign(static_cast<std::size_t>(frontRows_) * static_cast<std::size_t>(cols), Cell{});
    valid_ = false;
  }
  bool full = !valid_;
  if (full) {
    penKnown_ = false;
    curRow_ = 0;
    curCol_ = 0;
    cursorShown_ = false;  // whatever the terminal did before, the paint ends showing it
    valid_ = true;
  }
  Frame frame(screen, caps_, pen_, penKnown_, curRow_, curCol_);
  if (full) frame.out().reserve(4096);
  const bool overPicture = full && overPicture_;
  if (full) overPicture_ = false;
  if (full && caps_.bce && windowExact_ && !overPicture) {
    // One erase of the whole window, then only the cells that differ from it.
    const Pair blank = commonestBlankPair(screen);
    frame.setPen(blank);
    frame.out() += "\x1b[2J";
    fillCells(front_, cols, Cell{' ', blank});
    full = false;
  }

  // The cells row by row, as the screen and the front buffer both hold them.
  const Cell* const cells = screen.cells();
  for (int r = 1; r <= screen.rows(); ++r) {
    const Cell* const row = cells + indexOf(r, 1, cols);
    const Cell* const frontRow = front_.data() + indexOf(r, 1, cols);
    for (int c = 1; c <= cols; ++c) {
      const Cell& cell = row[c - 1];
      if (!full && looksSame(frontRow[c - 1], cell)) continue;
      if (caps_.bce && isBlank(cell) && !cell.cut && cell.pair.style == 0) {
        int end = c;
        int changed = 1;
        while (end < cols) {
          const Cell& next = row[end];
          if (!isBlank(next) || next.cut || !(next.pair == cell.pair)) break;
          ++end;
          if (full || !looksSame(frontRow[end - 1], next)) ++changed;
        }
        const int n = end - c + 1;
        if (changed >= (end == cols ? kEraseToEnd : kEraseInside)) {
          frame.moveTo(r, c, front_);
          frame.setPen(cell.pair);
          frame.erase(n);
          std::copy(row + (c - 1), row + end,
                    front_.begin() + static_cast<std::ptrdiff_t>(indexOf(r, c, cols)));
          c = end;
          continue;
        }
      }
      frame.moveTo(r, c, front_);
      frame.write(r, c, cell);
      front_[indexOf(r, c, cols)] = cell;
    }
  }

  const bool jumpedWhileWriting = frame.jumped();
  frame.forgetJumps();
  frame.moveTo(screen.row(), screen.col(), front_);
  // What comes next at the cursor is typed or printed in the screen's current pair: a paint that
  // sends anything leaves the pen there, so a typed character then costs that character alone.
  if (!frame.out().empty()) frame.setPen(screen.pair());

  std::string& out = frame.out();
  const bool hide = (jumpedWhileWriting && frame.wrote()) || !cursorShown_;
  if (hide) {
    out.insert(0, "\x1b[?25l");
    out += "\x1b[?25h";
  }
  cursorShown_ = true;
  return std::move(out);
}

}  // namespace quill
