// The table view of a database: the whole answer file as a table in the terminal's window, to
// scroll, search, filter, sort, correct and print, following records as other programs append
// them. A dialogue over the device seam, so tests run it with a scripted terminal.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "printer.h"
#include "terminal/terminal.h"

namespace quill::cli {

struct ViewOptions {
  std::string fieldFile;
  std::string answerFile;
  std::vector<std::string> conditions;  // the filter it opens with, in find's syntax
  bool any = false;
  bool regex = false;
  // Watch the answer file for appends and replacements (inotify, else a look every half
  // second); tests of the keys leave it off.
  bool live = true;
  // How often long work says how far it is and looks for ESC (tests: at every look).
  std::chrono::milliseconds workShown{250};
  // Tests: called on the view's thread each time a sort's watch looks (the first time once its
  // parts are being sorted on their threads), so that a key can come at that moment.
  std::function<void()> whileSorterWatches;
};

// The least window the view works in.
inline constexpr WindowSize kLeastViewWindow{10, 40};

// Runs the view until q. Throws Fault or Failure for a database that cannot be opened
// (before anything is shown) and SessionEnded when the terminal goes or a signal ends the
// program; a failed correction or print is a message on the status row.
void runTableView(Terminal& terminal, Printer& printer, const ViewOptions& options);

}  // namespace quill::cli
