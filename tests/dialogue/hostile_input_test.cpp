// Hostile typing at the dialogues: a paste of 10 MB into a line input and into an item input, a
// paste past the bound on an item,
// every control byte and the arrow, editing and function keys inside a reply, and the same keys
// at the menu's key wait, which rings the bell for each and never takes one for ESC.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "answer.h"
#include "datafiles.h"
#include "find.h"
#include "find_fixture.h"
#include "harness.h"
#include "menu.h"
#include "model/item_limit.h"

namespace quill {
namespace {

using test::FindRun;
using test::Harness;
using test::readFile;
using test::rowText;
using test::writeFile;

constexpr std::size_t kTenMegabytes = 10 * 1024 * 1024;
const std::string kNamesBytes =
    "NAME\r\nTOWN\r\nAGE\r\nPET\r\n\r\nHAIR\r\nFOOD\r\nSPORT\r\nCAR\r\nNOTE\r\n";

// Every control byte that is neither Enter (CR, LF), Backspace (BS, DEL) nor ESC.
std::string controlBytes() {
  std::string bytes;
  for (int b = 0; b < 0x20; ++b) {
    if (b != '\r' && b != '\n' && b != '\b' && b != 0x1b) bytes += static_cast<char>(b);
  }
  return bytes;
}

// Arrows, editing and function keys as xterm, the Linux console and SS3 send them, Alt-x, and a
// sequence nobody names.
const std::string kNamedKeys =
    "\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[2~\x1b[3~\x1b[5~\x1b[6~"
    "\x1bOA\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[24~\x1b[[A\x1b[Z\x1b[1;5C\x1bx"
    "\x1b[200~\x1b[99;99;99X";

TEST(HugePaste, TenMegabytesInTheDeleteInputFaultThenTheNextNameDeletes) {
  Harness h;
  writeFile("PETS", kNamesBytes);
  h.terminal.type("D" + std::string(kTenMegabytes, 'x') + "\rPETS\r");
  EXPECT_THROW(runMenu(h.console, h.files), SessionEnded) << "at the options screen's key wait";
  EXPECT_EQ(h.terminal.bells(), 1) << "the name is too long to delete: bell, and asked again";
  EXPECT_FALSE(std::filesystem::exists("PETS"));
  EXPECT_EQ(rowText(h.screen(), 9).find("Construct Database"), 41u) << "the options screen";
  // The paste is taken as it comes: the screen goes to the terminal only when input runs out.
  EXPECT_LE(h.terminal.presents(), 3);
}

TEST(HugePaste, TenMegabytesAsAnAnswerAreWrittenWhole) {
  Harness h;
  writeFile("PETS", kNamesBytes);
  const std::string answer = std::string(kTenMegabytes - 3, 'a') + "END";
  h.terminal.type("PETS\rANS\r " + answer + "\r" + std::string(9, '\r') + "N\rDONE\r");
  EXPECT_EQ(runAnswer(h.console, h.files).program, "QX2");
  EXPECT_EQ(readFile("ANS"), answer + ",,,,,,,,,\r\n");
  EXPECT_LE(h.terminal.presents(), 4);
}

TEST(HugePaste, TenMegabytesAsASearchTextFindNothing) {
  FindRun f;
  f.open({test::numbered("ANN")});
  f.type("A\r" + std::string(kTenMegabytes, 's') + "\r M\r");
  EXPECT_EQ(f.run().program, "QX2");
  EXPECT_TRUE(f.h.terminal.used());
  EXPECT_TRUE(f.h.printer.jobs().empty());
}

TEST(HugePaste, AnAnswerStopsAtTheItemBoundWithABellForEachCharacterPastIt) {
  // What is typed is what the answer file can give back: never an item longer than the bound.
  // Typing's bound is the item reader's; the stop at it is the same at any bound, so it is
  // reached here at a small one (a paste up to the real one takes a minute under ASan).
  Harness h;
  EXPECT_EQ(h.console.itemBound(), kMaxItemBytes);
  constexpr std::size_t kBound = 100'000;
  h.console.setItemBoundForTests(kBound);
  writeFile("PETS", kNamesBytes);
  const std::string typed(kBound + 3, 'a');
  h.terminal.type("PETS\rANS\r " + typed + "\r" + std::string(9, '\r') + "N\rDONE\r");
  EXPECT_EQ(runAnswer(h.console, h.files).program, "QX2");
  EXPECT_EQ(h.terminal.bells(), 3);
  FileStore reader;
  openAnswerFile(reader, "ANS");
  const Record items = readRecord(reader);
  EXPECT_EQ(items[0], std::string(kBound, 'a'));
  EXPECT_TRUE(answerFileAtEnd(reader));
}

TEST(HostileKeys, ControlAndNamedKeysInsideAnswersAreDropped) {
  // In an item input: only the characters remain, and Backspace takes back the one before it.
  Harness h;
  writeFile("PETS", kNamesBytes);
  std::string keys = "PETS\rANS\r ";
  keys += "A" + controlBytes() + "B" + kNamedKeys + "C\r";  // answer 1
  keys +=
      "XZ\bY\x7f"
      "Y\r";  // answer 2: backspace, delete
  keys += std::string(8, '\r') + "N\rDONE\r";
  h.terminal.type(keys);
  EXPECT_EQ(runAnswer(h.console, h.files).program, "QX2");
  EXPECT_EQ(readFile("ANS"), "ABC,XY,,,,,,,,\r\n");
}

TEST(HostileKeys, ControlAndNamedKeysInsideALineInputAreDropped) {
  // In a line input (the search text) likewise.
  FindRun f;
  f.open({test::numbered("AB")});
  f.type("A\rA" + controlBytes() + kNamedKeys + "B\rs\r ");
  f.runToWait();
  EXPECT_EQ(f.row(1), "MATCH # 1") << "the search text was exactly AB";
}

TEST(HostileKeys, EveryControlAndNamedKeyAtTheMenuRingsTheBell) {
  // Each is one key: the bell and the invalid-command label, never the end that ESC is.
  Harness h;
  const std::string keys = controlBytes() + kNamedKeys;
  h.terminal.type(keys);
  EXPECT_THROW(runMenu(h.console, h.files), SessionEnded) << "still waiting for a key";
  const int controls = static_cast<int>(controlBytes().size());
  constexpr int kNamed = 26;  // the keys of kNamedKeys
  EXPECT_EQ(h.terminal.bells(), controls + kNamed);
  EXPECT_NE(rowText(h.screen(), 11).find("INVALID COMMAND"), std::string::npos);
}

}  // namespace
}  // namespace quill
