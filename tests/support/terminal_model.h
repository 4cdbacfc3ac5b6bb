// TerminalModel: a small ECMA-48 terminal of 80 x 25 cells for tests of the painter. It takes the
// painter's bytes and keeps what a real terminal with line wrap off would show.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quill::test {

struct ModelCell {
  char32_t ch = U' ';
  int fg = 7;  // ANSI colour number 0 to 15 (8 to 15: bright, by SGR 90-97 or bold with 30-37)
  int bg = 0;  // ANSI colour number 0 to 7
  friend bool operator==(const ModelCell&, const ModelCell&) = default;
};

class TerminalModel {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  // A terminal whose every cell starts as `fill` (something no painter would leave by chance),
  // with the cursor at (1, 1). With `bce`, erasing fills with the current colours; without it,
  // with fg -1 and bg -1 (the terminal's own colours), which no Screen cell matches.
  explicit TerminalModel(bool bce, ModelCell fill = ModelCell{U'\u00BF', 3, 5});

  // Takes bytes as a terminal would. Understood: printable UTF-8, CUP/HVP, CUF, CUB, SGR 0, 1,
  // 22, 30-37, 39, 40-47, 49, 90-97, ED, EL, ECH, DEC private modes (ignored). Anything else (a
  // control byte, a sequence not listed, bad UTF-8, a C1 code point) is noted in problems().
  void feed(std::string_view bytes);

  const ModelCell& at(int row, int col) const;
  int row() const { return row_; }
  int col() const { return col_; }
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  void put(char32_t ch);
  void sequence(std::string_view params, char final);
  void sgr(std::string_view params);
  void eraseCells(int row, int from, int to);
  int fg() const { return fgBright_ ? fg_ : fg_ + (bold_ ? 8 : 0); }

  bool bce_;
  std::array<ModelCell, kRows * kCols> cells_;
  int row_ = 1;
  int col_ = 1;
  int fg_ = 7;
  bool fgBright_ = false;  // fg_ came from SGR 90-97 and is bright whatever the bold state
  bool bold_ = false;
  int bg_ = 0;
  std::string pending_;  // an unfinished escape sequence or UTF-8 character
  std::vector<std::string> problems_;
};

}  // namespace quill::test
