// The find program's look-up by one field and its list-all, each reading the answer file forward
// one record at a time, and the end of a look-up: closing message and rewind.
#include <string>
#include <string_view>

#include "find_state.h"

namespace quill::qxfind {
namespace {

constexpr std::string_view kSearchPrompt = "LISTED UNDER ANSWER:";
constexpr std::string_view kClosingMessage =
    "That's all the ANSWERs we found under you input, if there were more that we did not print "
    "please try wording them diffrent next time.";

// Ends the print job, shows the closing message, and after a key rewinds the answer file so that
// the current record is its first again and the match number 1.
void endLookUp(Console& console, FileStore& files, Printer& printer, FindState& state) {
  printer.endJob();
  console.print(kClosingMessage);
  console.keyWait();
  rewindAnswerFile(files, state.answerFileName);
  readRecord(files, state.current);
  state.matchNumber = 1;
}

}  // namespace

void lookUpByField(Console& console, FileStore& files, Printer& printer, FindState& state,
                   int index) {
  const std::string searchText = console.lineInput(kSearchPrompt);
  const auto field = static_cast<std::size_t>(index);
  for (;;) {
    if (state.current[field] == searchText) reportMatch(console, printer, state);
    if (++state.examined == kExaminedLimit) break;
    if (answerFileAtEnd(files)) break;
    readRecord(files, state.current);
  }
  endLookUp(console, files, printer, state);
}

void listAll(Console& console, FileStore& files, Printer& printer, FindState& state) {
  for (;;) {
    reportMatch(console, printer, state);
    if (answerFileAtEnd(files)) break;
    readRecord(files, state.current);
  }
  endLookUp(console, files, printer, state);
}

}  // namespace quill::qxfind
