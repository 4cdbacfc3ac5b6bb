// The find program's match report: one record under its match number, on the screen or, line for
// line the same, on the printer.
#include <string>
#include <string_view>

#include "find_state.h"
#include "model/match_report.h"
#include "model/screen.h"

namespace quill::qxfind {
namespace {

constexpr std::string_view kReportPrompt =
    "Would you like QUILLORANT to copy the matches to the {P}rinter or {S}creen";
constexpr std::string_view kContinueLine =
    "                                        PRESS ANY KEY TO CONTINUE";  // 40 blanks first

enum class Destination { Printer, Screen };

Destination askDestination(Console& console) {
  for (;;) {
    const std::string reply = console.itemInput(kReportPrompt);
    if (reply == "P" || reply == "p") return Destination::Printer;
    if (reply == "S" || reply == "s") return Destination::Screen;
  }
}

}  // namespace

void reportMatch(Console& console, Printer& printer, FindState& state) {
  const Destination destination = askDestination(console);
  console.clear();
  const std::string matchLine = matchHeading(state.matchNumber);
  ++state.matchNumber;
  if (destination == Destination::Printer) {
    printer.line(matchLine);
    for (std::size_t n = 0; n < kFieldCount; ++n)
      printer.line(reportLine(state.names[n], state.current[n]));
    printer.recordDone();
  } else {
    console.print(matchLine);
    for (std::size_t n = 0; n < kFieldCount; ++n)
      console.print(reportLine(state.names[n], state.current[n]));
  }
  console.print(kContinueLine);
  console.keyWait();
}

}  // namespace quill::qxfind
