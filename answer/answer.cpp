// The answer program: the start-up screen that opens the field file and the answer file, the
// record screen that asks for the ten answers of a record, the correction screen, and the append
// of each finished record.
#include "answer.h"

#include <chrono>
#include <new>
#include <string>
#include <string_view>

#include "base/fault.h"
#include "datafiles.h"

namespace quill {
namespace {

constexpr int kVersionBannerRow = 1;
constexpr int kVersionBannerCol = 27;

constexpr std::string_view kNoteLines[] = {
    "NOTE:THE NAME OF YOUR ANSWER FILE CAN'T BE THE SAME NAME AS YOUR FIELD FILE.",
    "ALSO REMEMBER THAT TO EXIT BACK TO THE ORIGINAL MENU TYPE DONE IN CAPS AT ",
    "THE FIRST FILED PROMPT.",
};
constexpr std::string_view kFieldFileQuestion = "NAME OF FIELD FILE";
constexpr std::string_view kAnswerFileQuestion = "NAME OF ANSWER FILE";
constexpr std::string_view kPressAKey = "PRESS A KEY";
constexpr int kPressAKeyRow = 22;
constexpr int kPressAKeyCol = 60;

constexpr std::string_view kDone = "DONE";
constexpr std::string_view kChangeQuestion = "WOULD YOU LIKE TO CHANGE AN ENTRY (Y/N CAPS ONLY)";
constexpr std::string_view kNumberQuestion = "NUMBER";
constexpr std::string_view kNewAnswerPrompt = ">";

void drawBanner(Console& console) {
  console.titleBanner(kVersionBanner, kVersionBannerRow, kVersionBannerCol);
  console.useScreenColours();
}

// "n." and field name n, the way the correction screen lists the fields.
std::string fieldLabel(const FieldNames& names, int n) {
  return std::to_string(n) + "." + names[static_cast<std::size_t>(n - 1)];
}

// "n.", field name n and ">", the line above the reply to field n.
std::string fieldLine(const FieldNames& names, int n) { return fieldLabel(names, n) + ">"; }

// Opens the answer file for appending and refuses it when it is the field file itself,
// however the name spells it (another path, a link): records must never go into the field file.
void openAnswerFile(FileStore& files, const std::string& answerFileName,
                    const std::string& fieldFileName) {
  openAnswerFileForAppend(files, answerFileName);
  if (answerFileIsFieldFile(files)) {
    closeAnswerFile(files);
    throw Fault("cannot open answer file " + quotedName(answerFileName) +
                ": it is the field file " + quotedName(fieldFileName));
  }
}

// Draws the start-up screen, opens both files and reads the field names, then waits for a key.
FieldNames startUp(Console& console, FileStore& files) {
  console.startScreen();
  drawBanner(console);
  console.print("");
  console.print("");
  for (std::string_view line : kNoteLines) console.print(line);
  console.print("");

  const std::string fieldFileName = console.itemInput(kFieldFileQuestion);
  openFieldFile(files, fieldFileName);
  const FieldNames names = readFieldNames(files);

  const std::string answerFileName = console.itemInput(kAnswerFileQuestion);
  openAnswerFile(files, answerFileName, fieldFileName);
  console.print("");

  console.move(kPressAKeyRow, kPressAKeyCol);
  console.print(kPressAKey);
  console.keyWait();
  return names;
}

// Asks for the ten answers of one record on a fresh screen. Returns false when the first answer
// is exactly "DONE": the rest is not asked.
bool askRecord(Console& console, const FieldNames& names, Record& answers) {
  console.clear();
  drawBanner(console);
  console.print("");
  for (int n = 1; n <= kFieldCount; ++n) {
    console.print(fieldLine(names, n));
    answers[static_cast<std::size_t>(n - 1)] = console.itemInput("");
    if (n == 1 && answers[0] == kDone) return false;
  }
  return true;
}

// The entry that a reply to the number question picks: exactly "1" to "10" pick that entry,
// every other reply entry 1.
int pickedEntry(const std::string& reply) {
  for (int n = 1; n <= kFieldCount; ++n) {
    if (reply == std::to_string(n)) return n;
  }
  return 1;
}

// Lists the field names, asks which entry to change and takes its new answer.
void correctOneAnswer(Console& console, const FieldNames& names, Record& answers) {
  console.clear();
  for (int n = 1; n <= kFieldCount; ++n) console.print(fieldLabel(names, n));
  const int k = pickedEntry(console.itemInput(kNumberQuestion));
  console.print(fieldLine(names, k));
  answers[static_cast<std::size_t>(k - 1)] = console.itemInput(kNewAnswerPrompt);
}

}  // namespace

Next runAnswer(Console& console, FileStore& files) {
  // An append waits for the answer file's lock (held by a rewrite from quill) on the terminal, so
  // that a signal still ends the program there as at a key wait, and no record is dropped.
  files.setLockWait([&console](std::chrono::milliseconds time) { console.sleepFor(time); });
  // Every fault of a service ends the dialogue with a hand-over to `error`; the end of the
  // session is not a fault and passes through.
  return withFaultTrap([&] {
    const FieldNames names = startUp(console, files);
    Record answers;
    for (;;) {
      if (!askRecord(console, names, answers)) return Next::handOver(kMenuProgram);
      if (console.itemInput(kChangeQuestion) == "Y") correctOneAnswer(console, names, answers);
      appendRecord(files, answers);
    }
  });
}

}  // namespace quill
