// Expected pictures for the end-to-end tests: a grid of glyphs and PC colour pairs, compared with
// what tmux shows, cell by cell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tmux_session.h"

namespace quill::e2e {

inline constexpr PcPair kScreen{15, 1};   // bright white on blue, every screen's background
inline constexpr PcPair kLabel{15, 4};    // bright white on red, labels and banners
inline constexpr PcPair kShadow{0, 1};    // black on blue, the shadows
inline constexpr PcPair kBoxKey{14, 2};   // yellow on green, the options box's frame and keys
inline constexpr PcPair kBoxText{15, 2};  // bright white on green, the option lines

// An 80 x 25 picture: every cell a glyph (UTF-8) in a pair.
class Picture {
 public:
  // Every cell a blank in `fill`.
  explicit Picture(PcPair fill = kScreen);

  // Writes `text` (UTF-8, one glyph a cell) from (row, col) on, in `pair`.
  Picture& put(int row, int col, std::string_view text, PcPair pair);
  // Writes `count` copies of `glyph` from (row, col) on, in `pair`.
  Picture& run(int row, int col, std::string_view glyph, int count, PcPair pair);
  // A shadowed label: the text at (row, col) in `pair`, "▄" left of it and `shadow` "▀" on the
  // row below from one column to the left, both black on blue.
  Picture& label(int row, int col, std::string_view text, PcPair pair, int shadow);

  // The cells of `cells` that differ from this picture, described one a line; empty when the two
  // agree. A larger pane is compared at its top left. At most `limit` are listed.
  std::vector<std::string> differences(const Cells& cells, std::size_t limit = 20) const;

 private:
  struct Cell {
    std::string glyph;
    PcPair pair;
  };
  std::vector<std::vector<Cell>> cells_;
};

// The glyphs of a UTF-8 text, one string each.
std::vector<std::string> glyphs(std::string_view text);

// Waits until the pane shows `picture` exactly; fails listing the cells that differ.
::testing::AssertionResult waitForPicture(const TmuxSession& session, const Picture& picture,
                                          std::string_view what);

// The main menu's options screen, as it stands after it has been drawn.
Picture optionsScreen();

}  // namespace quill::e2e
