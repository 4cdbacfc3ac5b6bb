// The find program's start-up (the file questions, the empty-file message), its look-up menu with
// the dispatch of a choice, and the fault trap around them.
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "find.h"
#include "find_state.h"

namespace quill {
namespace qxfind {
namespace {

constexpr int kVersionBannerCol = 30;

constexpr std::string_view kHelpLines[] = {
    "This program is realy pretty self explanatory, but remember that Quillorant",
    "2.1 is case sensitive so type the name just like you did in the",
    "answer database mode.",
};
constexpr std::string_view kFieldFilePrompt = "NAME OF FIELD FILE";
constexpr std::string_view kAnswerFilePrompt = "NAME OF ANSWER FILE";
constexpr std::string_view kPressAnyKey = "PRESS ANY KEY";
constexpr int kPressAnyKeyRow = 22;
constexpr int kPressAnyKeyCol = 50;

constexpr std::string_view kMenuLabel = " \xCDMENU\xCD ";
constexpr int kMenuLabelRow = 5;
constexpr int kMenuLabelCol = 36;
constexpr int kMenuLabelRun = 9;
constexpr std::string_view kMenuIndent = "                      ";  // 22 blanks
constexpr std::string_view kChoicePrompt = "CHOICE (A-J (CAPS ONLY)";

// Hands over to the menu after the empty-file message, which names the empty file.
Next reportEmptyFile(Console& console, const std::string& name) {
  console.print("THERE IS NO INFO IN " + name + "!");
  console.keyWait();
  return Next::handOver(kMenuProgram);
}

// Draws the start-up screen, asks for the field file and reads its ten names, then asks for the
// answer file's name. Returns the hand-over when the reply is DONE or the field file is empty.
std::optional<Next> chooseFiles(Console& console, FileStore& files, FindState& state) {
  state.matchNumber = 1;
  console.startScreen();
  console.titleBanner(kVersionBanner, 1, kVersionBannerCol);
  console.print("");
  console.useScreenColours();
  console.print("");
  for (std::string_view line : kHelpLines) console.print(line);
  console.print("");

  state.fieldFileName = console.itemInput(kFieldFilePrompt);
  if (state.fieldFileName == "DONE") return Next::handOver(kMenuProgram);
  openFieldFile(files, state.fieldFileName);
  if (fieldFileAtEnd(files)) return reportEmptyFile(console, state.fieldFileName);
  state.names = readFieldNames(files);

  state.answerFileName = console.itemInput(kAnswerFilePrompt);
  return std::nullopt;
}

// Opens the answer file and reads its first record, then waits for a key. Returns the hand-over
// when the answer file is empty.
std::optional<Next> openAnswers(Console& console, FileStore& files, FindState& state) {
  openAnswerFile(files, state.answerFileName);
  if (answerFileAtEnd(files)) return reportEmptyFile(console, state.answerFileName);
  readRecord(files, state.current);
  console.move(kPressAnyKeyRow, kPressAnyKeyCol);
  console.print(kPressAnyKey);
  console.keyWait();
  return std::nullopt;
}

void drawLookUpMenu(Console& console, FindState& state) {
  console.clear();
  state.examined = 0;
  console.titleBanner(kVersionBanner, 1, kVersionBannerCol);
  console.useScreenColours();
  console.print("");
  console.print("");
  console.shadowedLabel(kMenuLabel, kMenuLabelRow, kMenuLabelCol, colour::kBrightWhite,
                        colour::kRed, kMenuLabelRun);

  console.setColours(colour::kYellow, colour::kBlue);
  console.print(kMenuIndent);
  for (int n = 0; n < kFieldCount; ++n) {
    std::string line(kMenuIndent);
    line += '{';
    line += static_cast<char>('A' + n);
    line += "} Look up by ";
    line += state.names[static_cast<std::size_t>(n)];
    console.print(line);
  }
  console.print(std::string(kMenuIndent) + "{K} Look up all ANSWERs");
  console.print(std::string(kMenuIndent) + "{L} CHANGE DATA FILES");
  console.print(std::string(kMenuIndent) + "{M} QUIT TO MENU");
  console.print("");
  console.useScreenColours();
}

// Shows the look-up menu and carries out each choice until M or L. Returns the hand-over for M;
// for L closes both files and returns nothing.
std::optional<Next> runLookUpMenu(Console& console, FileStore& files, Printer& printer,
                                  FindState& state) {
  for (;;) {
    drawLookUpMenu(console, state);
    const std::string choice = console.itemInput(kChoicePrompt);
    if (choice == "M") return Next::handOver(kMenuProgram);
    if (choice == "L") {
      closeFieldFile(files);
      closeAnswerFile(files);
      return std::nullopt;
    }
    if (choice == "K") {
      listAll(console, files, printer, state);
      continue;
    }
    // "A" to "J" look up by their field; every other reply counts as "A".
    const bool fieldLetter = choice.size() == 1 && choice[0] >= 'A' && choice[0] <= 'J';
    lookUpByField(console, files, printer, state, fieldLetter ? choice[0] - 'A' : 0);
  }
}

// QXFIND gives the fault program's name in capitals; the hand-over finds it whatever the case.
constexpr const char* kErrorInCapitals = "ERROR";

// Before the trap's hand-over to `error`: the matches already sent to the printer are delivered
// (a failure there adds nothing to report).
void deliverPrinted(Printer& printer) {
  try {
    printer.endJob();
  } catch (const Fault&) {
  }
}

}  // namespace
}  // namespace qxfind

Next runFind(Console& console, FileStore& files, Printer& printer) {
  using namespace qxfind;
  FindState state;
  // On the first start-up a fault before the answer file is opened is not trapped: it ends the
  // program with its message.
  if (auto next = chooseFiles(console, files, state)) return *next;
  // From here on, and through every fresh start by choice L, a fault hands over to `error`.
  return withFaultTrap(
      [&] {
        for (;;) {
          if (auto next = openAnswers(console, files, state)) return *next;
          if (auto next = runLookUpMenu(console, files, printer, state)) return *next;
          if (auto next = chooseFiles(console, files, state)) return *next;
        }
      },
      [&] { deliverPrinted(printer); }, kErrorInCapitals);
}

}  // namespace quill
