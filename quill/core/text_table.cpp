// Aligning the summaries' text forms.
#include "core/text_table.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "model/cp437.h"

namespace quill::cli {

std::string shownAnswer(std::string_view answer, std::size_t most) {
  if (answer.empty()) return "(empty)";
  // An answer holds one byte per column, so its byte count can be compared with `most` directly,
  // before the conversion to UTF-8 makes some characters longer.
  if (answer.size() <= most) return cp437::toDisplay(answer);
  // The ellipsis takes the last column, so `most` - 1 bytes are kept. The test for 0 keeps the
  // unsigned subtraction from wrapping round.
  return cp437::toDisplay(answer.substr(0, most > 0 ? most - 1 : 0)) + "\u2026";
}

std::string fieldHeading(const std::string& name, int field, std::size_t most) {
  if (name.empty()) return "FIELD " + std::to_string(field + 1);
  return shownAnswer(name, most);
}

std::size_t columnsOf(std::string_view utf8) {
  std::size_t columns = 0;
  for (const char c : utf8) {
    // Bytes of the form 10xxxxxx continue a character in UTF-8, so only the first byte of each is
    // counted: the three bytes of "…" make one column.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
  }
  return columns;
}

std::string padded(const std::string& text, std::size_t width, bool right) {
  const std::size_t columns = columnsOf(text);
  if (columns >= width) return text;
  const std::string blanks(width - columns, ' ');
  return right ? blanks + text : text + blanks;
}

std::string shareOf(long long count, long long total) {
  if (total <= 0) return "0.0%";
  // Adding half the divisor rounds half up in whole numbers: 1 of 3 gives 2003 / 6 = 333 tenths,
  // shown as "33.3%". The 128-bit type keeps count * 2000 from overflowing.
  const __int128 tenths = (static_cast<__int128>(count) * 2000 + total) / (2 * total);
  const long long t = static_cast<long long>(tenths);
  return std::to_string(t / 10) + "." + std::to_string(t % 10) + "%";
}

std::string barOf(long long count, long long most, std::size_t longest) {
  if (count <= 0 || most <= 0) return {};
  // Rounded like shareOf: 1 of 3 over 10 columns gives 23 / 6 = 3 blocks.
  const __int128 scaled =
      (static_cast<__int128>(count) * 2 * static_cast<__int128>(longest) + most) /
      (2 * static_cast<__int128>(most));
  std::size_t blocks = static_cast<std::size_t>(scaled);
  if (blocks == 0) blocks = 1;
  std::string bar;
  for (std::size_t i = 0; i < blocks; ++i) bar += "\u2588";
  return bar;
}

std::size_t outputColumns() {
  winsize size{};
  if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  if (const char* columns = std::getenv("COLUMNS")) {
    char* end = nullptr;
    const long n = std::strtol(columns, &end, 10);
    if (end != columns && *end == '\0' && n >= 20 && n <= 10000) return static_cast<std::size_t>(n);
  }
  return 80;
}

}  // namespace quill::cli
