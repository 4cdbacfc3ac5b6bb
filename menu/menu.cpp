// The main menu: the options screen, one key per choice, the loading label before a program
// starts, the unrecognised-key label, and the delete dialogue.
#include "menu.h"

#include <new>
#include <string>
#include <string_view>

#include "model/keys.h"

namespace quill {
namespace {

constexpr std::string_view kBanner = " Quillorant 2.1 ";
constexpr int kBoxRow = 7;
constexpr int kBoxCol = 40;
constexpr int kBoxWidth = 26;
constexpr int kKeyCol = 42;

constexpr std::string_view kOptionLines[] = {
    "  Construct Database      ", "  Answer Database         ", "  Find Info in Database   ",
    "  Delete Database         ", "  ESC will Quit           ",
};
constexpr std::string_view kKeyLetters[] = {"C", "A", "F", "D", "ESC"};

constexpr int kLabelRow = 11;
constexpr int kLabelCol = 5;
constexpr std::string_view kLoadingLabel = " PLEASE WAIT, LOADING... ";
constexpr std::string_view kInvalidLabel = " INVALID COMMAND         ";
constexpr std::string_view kFileNameLabel = " FILENAME:              ";
constexpr std::string_view kFileNamePrompt = " FILENAME:";

// The pause before a program starts, in pause steps (about 0.3 s: the loading label is seen).
constexpr long kLaunchPauseSteps = 3004;

std::string repeated(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

void drawOptionsScreen(Console& console) {
  console.startScreen();
  console.titleBanner(kBanner, 1, 32);

  console.setColours(colour::kYellow, colour::kGreen);
  console.move(kBoxRow, kBoxCol);
  console.print(repeated(glyph::kDoubleBar, 4) + ":OPTIONS:" + repeated(glyph::kDoubleBar, 13));
  console.move(kBoxRow + 1, kBoxCol);
  console.print(repeated(' ', kBoxWidth));

  console.setColours(colour::kBrightWhite, colour::kGreen);
  int row = kBoxRow + 2;
  for (std::string_view line : kOptionLines) {
    console.move(row++, kBoxCol);
    console.print(line);
  }
  console.move(row, kBoxCol);
  console.print(repeated(' ', kBoxWidth));

  row = kBoxRow + 2;
  for (std::string_view letters : kKeyLetters) {
    console.setColours(colour::kYellow, colour::kGreen);
    console.move(row++, kKeyCol);
    console.print(letters);
  }

  console.setColours(colour::kBlack, colour::kBlue);
  console.move(kBoxRow, kBoxCol - 1);
  console.print(std::string(1, glyph::kLowerHalf));
  for (int r = kBoxRow + 1; r <= kBoxRow + 7; ++r) {
    console.move(r, kBoxCol - 1);
    console.print(std::string(1, glyph::kFullBlock));
  }
  console.move(kBoxRow + 8, kBoxCol - 1);
  console.print(repeated(glyph::kUpperHalf, kBoxWidth));
}

void drawMessageLabel(Console& console, std::string_view text) {
  console.shadowedLabel(text, kLabelRow, kLabelCol, colour::kBrightWhite, colour::kRed,
                        static_cast<int>(text.size()));
}

// The program a choice key starts, or nothing for any other key.
std::string_view launchNameFor(const Key& key) {
  if (!key.isCharacter()) return {};
  switch (key.ch()) {
    case U'C':
    case U'c':
      return kConstructProgram;
    case U'A':
    case U'a':
      return kAnswerProgram;
    case U'F':
    case U'f':
      return kFindProgram;
    default:
      return {};
  }
}

bool isDeleteKey(const Key& key) {
  return key == Key::character(U'D') || key == Key::character(U'd');
}

// Asks for a file name until one is deleted; every failure rings the bell and asks again.
void deleteDialogue(Console& console, FileStore& files) {
  for (;;) {
    try {
      drawMessageLabel(console, kFileNameLabel);
      console.setColours(colour::kBrightWhite, colour::kRed);
      console.move(kLabelRow, kLabelCol);
      const std::string name = console.lineInput(kFileNamePrompt);
      files.remove(name);
      return;
    } catch (const Fault&) {
      console.bell();
    } catch (const std::bad_alloc&) {  // out of memory is a fault like any other
      console.bell();
    }
  }
}

}  // namespace

Next runMenu(Console& console, FileStore& files) {
  std::string launchName;
  drawOptionsScreen(console);
  for (;;) {
    const Key key = console.keyWait();
    if (const std::string_view name = launchNameFor(key); !name.empty()) {
      launchName = name;
    } else if (isDeleteKey(key)) {
      deleteDialogue(console, files);
      drawOptionsScreen(console);
      continue;
    } else if (key.is(KeyName::Escape)) {
      return Next::end();
    }

    if (!launchName.empty()) {
      drawMessageLabel(console, kLoadingLabel);
      console.pause(kLaunchPauseSteps);
      return Next::handOver(launchName);
    }
    console.bell();
    drawMessageLabel(console, kInvalidLabel);
  }
}

}  // namespace quill
