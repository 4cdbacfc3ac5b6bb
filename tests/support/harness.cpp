// The shared test helpers.
#include "harness.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "cp437.h"

namespace quill::test {

// Gives a test its own working folder and plain-text views of files and screens. TempDir makes the
// new folder the current directory of the whole process until its destructor runs, so relative
// names passed to readFile and writeFile land there. The screen helpers count rows and columns
// from 1.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quill-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  // The error_code overloads don't throw, and the process leaves the folder before it is removed.
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Tells a file that can't be opened from an empty one, which gives "".
  if (!in) return "<missing>";
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string rowText(const Screen& screen, int row) {
  std::string text = screen.rowText(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string cellsText(const Screen& screen, int row, int col, int count) {
  std::string text;
  // Stops at the last column, so a larger count gives a shorter text.
  for (int c = col; c < col + count && c <= Screen::kCols; ++c) {
    text += static_cast<char>(screen.at(row, c).ch);
  }
  return text;
}

bool allInPair(const Screen& screen, int row, int col, int count, Pair pair) {
  // A count of 0 compares nothing and gives true.
  for (int c = col; c < col + count; ++c) {
    if (!(screen.at(row, c).pair == pair)) return false;
  }
  return true;
}

bool rowsInPair(const Screen& screen, int from, int to, Pair pair) {
  for (int row = from; row <= to; ++row) {
    if (!allInPair(screen, row, 1, Screen::kCols, pair)) return false;
  }
  return true;
}

std::string dump(const Screen& screen) {
  std::string out;
  for (int r = 1; r <= Screen::kRows; ++r) {
    out += cp437::toDisplay(screen.rowText(r));
    out += '\n';
  }
  return out;
}

}  // namespace quill::test
