// The construct program: the welcome screen with its yes-or-no question, the goodbye, and the
// construct screen that asks for a file name and ten field names and writes them as a field file.
#include "construct.h"

#include <new>
#include <string>
#include <string_view>

#include "base/fault.h"
#include "datafiles.h"

namespace quill {
namespace {

constexpr int kVersionBannerRow = 1;
constexpr int kVersionBannerCol = 27;

constexpr std::string_view kWelcomeLines[] = {
    "Welcome to QX.  To continue please follow the prompts as they are given, if",
    "you would like an extension please add it in the filename.  And remember, only ",
    "ten fields are given, try to add everything you think you will need!",
};
constexpr std::string_view kContinueQuestion = "WOULD YOU LIKE TO CONTINUE (Y/N (CAPS ONLY))";
constexpr std::string_view kGoodbye = "OK Bye!";
constexpr long kGoodbyePauseSteps = 10000;  // one second

constexpr std::string_view kFileNameQuestion =
    "WHAT IS THE FILENAME YOU WOULD LIKE TO SAVE THE FILE UNDER";
constexpr std::string_view kFieldPrompt = "FIELD #";
constexpr std::string_view kFinalMessage =
    "  THE MAX NUMBER OF TOPICS HAS BEEN REACHED, PRESS ANY KEY TO RETURN TO MENU";

// Clears the screen to blue and draws the banner; the cursor ends at column 1 of row 3.
void drawWelcomeScreen(Console& console) {
  console.startScreen();
  console.titleBanner(kVersionBanner, kVersionBannerRow, kVersionBannerCol);
  console.print("");
  console.useScreenColours();
  for (std::string_view line : kWelcomeLines) console.print(line);
}

// Asks the welcome question until the reply is exactly "Y" (true) or "N" (false); every other
// reply asks again on the next row.
bool askToContinue(Console& console) {
  for (;;) {
    const std::string reply = console.itemInput(kContinueQuestion);
    if (reply == "Y") return true;
    if (reply == "N") return false;
  }
}

Next sayGoodbye(Console& console) {
  console.print(kGoodbye);
  console.pause(kGoodbyePauseSteps);
  return Next::handOver(kMenuProgram);
}

// Asks for the file name, creates the field file at once, then asks for the ten field names and
// writes each the moment it is typed.
void constructFieldFile(Console& console, FileStore& files) {
  console.clear();
  console.titleBanner(kVersionBanner, kVersionBannerRow, kVersionBannerCol);
  console.print("");
  console.useScreenColours();
  console.print("");
  const std::string fileName = console.itemInput(kFileNameQuestion);
  createFieldFile(files, fileName);
  console.print("");
  for (int n = 1; n <= kFieldCount; ++n) {
    const std::string fieldName = console.itemInput(std::string(kFieldPrompt) + std::to_string(n));
    writeFieldName(files, fieldName);
  }
  console.print("");
  closeFieldFile(files);
}

}  // namespace

Next runConstruct(Console& console, FileStore& files) {
  // Every fault of a service ends the dialogue with a hand-over to `error`; the end of the
  // session is not a fault and passes through.
  return withFaultTrap([&] {
    drawWelcomeScreen(console);
    if (!askToContinue(console)) return sayGoodbye(console);
    constructFieldFile(console, files);
    console.print(kFinalMessage);
    console.keyWait();
    return Next::handOver(kMenuProgram);
  });
}

}  // namespace quill
