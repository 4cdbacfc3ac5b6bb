// The find program's program-wide state, and the steps that its start-up, search and report files
// call in one another.
#pragma once

#include <string>

#include "console.h"
#include "datafiles.h"
#include "filestore.h"
#include "printer.h"

namespace quill::qxfind {

// A look-up by field ends after comparing this many records; the list-all has no limit.
inline constexpr int kExaminedLimit = 1000;

// What lives from the start of the program to its hand-over.
struct FindState {
  std::string fieldFileName;
  std::string answerFileName;
  FieldNames names;
  // The record last read from the answer file; the only record ever held in memory.
  Record current;
  // The number the next match report shows; back to 1 at every start-up and after each look-up.
  long long matchNumber = 1;
  // Records compared by the running look-up by field; 0 whenever the look-up menu is drawn.
  int examined = 0;
};

// Looks the answer file up by field `index` (0 for field 1): asks for the search text and reports
// every record, of the first kExaminedLimit, whose answer there equals it exactly; then ends the
// look-up. Expects the current record to be the file's first. Throws Fault.
void lookUpByField(Console& console, FileStore& files, Printer& printer, FindState& state,
                   int index);

// Reports every record of the answer file from the current one (the first) to the last, then ends
// the look-up. Throws Fault.
void listAll(Console& console, FileStore& files, Printer& printer, FindState& state);

// Asks whether the current record goes to the printer or the screen, asking again until the reply
// is P, p, S or s, and reports it there under the match number, which then counts up. Returns
// after the key that follows the report. Throws Fault when the printer takes no output.
void reportMatch(Console& console, Printer& printer, FindState& state);

}  // namespace quill::qxfind
