// What the dialogue tests share: a private temporary folder as the current folder, and the
// services a dialogue runs on, with a scripted keyboard and a recording printer.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "console.h"
#include "filestore.h"
#include "printer.h"
#include "scripted_terminal.h"
#include "screen.h"

namespace quill::test {

// Makes a fresh folder under the system's temporary folder and makes it the current folder for
// its lifetime; removes it afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// The services of one dialogue run.
struct Harness {
  TempDir dir;
  ScriptedTerminal terminal;
  Console console{terminal};
  RecordingPrinter printer;
  FileStore files{printer};

  const Screen& screen() const { return console.screen(); }
};

// The whole content of a file, or "<missing>" when it cannot be read.
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view bytes);

// The text of a row, trailing blanks removed.
std::string rowText(const Screen& screen, int row);
// `count` cells of a row from `col` on, as bytes.
std::string cellsText(const Screen& screen, int row, int col, int count);
// True when `count` cells from (row, col) all hold `pair`.
bool allInPair(const Screen& screen, int row, int col, int count, Pair pair);
// True when every cell of rows `from` to `to` is in `pair`.
bool rowsInPair(const Screen& screen, int from, int to, Pair pair);
// The screen as 25 lines of UTF-8, for failure messages.
std::string dump(const Screen& screen);

}  // namespace quill::test
