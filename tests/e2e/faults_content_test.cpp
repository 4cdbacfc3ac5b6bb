// Hostile file content in a real terminal: field names and answers holding escape sequences
// (clear the screen, set the window title, move the cursor, leave the alternate screen, reset
// the terminal, switch character sets), BEL, NUL, a lone CR, backspace, 0x7F and bytes 0x80 to
// 0xFF are shown as their code page 437 glyphs. The pane's picture is exactly the one the program
// drew, its title never changes, no bell rings, and the printer gets glyphs, never control bytes.
#include <gtest/gtest.h>

#include <string>

#include "fault_helpers.h"
#include "screens.h"
#include "steps.h"
#include "tmux_session.h"

namespace quill::e2e {
namespace {

using namespace std::string_literals;

// A byte string in a file and the glyphs the programs show for it.
struct Shown {
  std::string bytes;
  std::string glyphs;
};

const Shown kHostileNames[10] = {
    {"\x1b]0;EVIL\x07"s, "←]0;EVIL•"},        // window title, ended by BEL
    {"\x1b]2;EVIL2\x1b\\"s, "←]2;EVIL2←\\"},  // window title, ended by ST
    {"\x1b[2J\x1b[H"s, "←[2J←[H"},            // clear the screen, cursor home
    {"\x1b[10;10HX"s, "←[10;10HX"},           // cursor to row 10, column 10
    {"\x07\x07"s, "••"},                      // BEL twice
    {"A\0B"s, "A B"},                         // NUL
    {"C\rD"s, "C♪D"},                         // CR alone
    {"\x7f\x08"s, "⌂◘"},                      // DEL, backspace
    {"\x80\x9a\xe1\xfe\xff"s, "ÇÜß■ "},       // bytes 0x80 to 0xFF
    {"\x1b[?1049l\x1b"
     "c"s,
     "←[?1049l←c"},  // leave the alternate screen, reset
};

const Shown kHostileAnswers[10] = {
    {"\x1b]0;PWNED\x07"s, "←]0;PWNED•"},
    {"\x1b[31;42mRED"s, "←[31;42mRED"},  // colours
    {"\x1b[1;1H\x1b[K"s, "←[1;1H←[K"},   // cursor home, erase the line
    {"\x0e\x0f"s, "♫☼"},                 // shift out, shift in
    {"\x1b(0qqq"s, "←(0qqq"},            // DEC line drawing
    {"\x9b"
     "2J"s,
     "¢2J"},                          // 8-bit CSI
    {"\x1bP1$r\x1b\\"s, "←P1$r←\\"},  // DCS
    {"\t\x0b\x0c"s, "○♂♀"},           // tab, VT, FF
    {"\x1b[6n\x1b[c"s, "←[6n←[c"},    // reports that answer on the input
    {"\x1b#8\x05"s, "←#8♣"},          // screen alignment test (fills with E), ENQ
};

std::string fieldFile() {
  std::string bytes;
  for (const Shown& name : kHostileNames) bytes += name.bytes + "\r\n";
  return bytes;
}

std::string answerFile() {
  std::string line;
  for (int k = 0; k < 10; ++k) line += (k > 0 ? "," : "") + kHostileAnswers[k].bytes;
  return line + "\r\n";
}

// Waits for the start-up question of QXSTART or QXFIND and returns the pane's title then.
std::string titleAtStart(TmuxSession& session) {
  EXPECT_TRUE(session.waitForRow(9, "NAME OF FIELD FILE?"));
  return session.format("#{pane_title}");
}

void expectUntouched(const TmuxSession& session, const std::string& title) {
  EXPECT_EQ(session.format("#{pane_title}"), title);
  EXPECT_EQ(session.bellCount(), 0);
  EXPECT_TRUE(session.alternateOn());
  EXPECT_FALSE(session.paneDead());
}

TEST(HostileContentTest, FieldNamesOnTheRecordScreenShowAsGlyphs) {
  TmuxSession session{installed("QXSTART")};
  putFile(session.workDir() / "EVIL", fieldFile());
  const std::string title = titleAtStart(session);
  session.sendText("EVIL\rANS\r ");
  std::string keys;
  for (int n = 1; n <= 10; ++n) keys += "a" + std::to_string(n) + "\r";
  session.sendText(keys);

  Picture expected;
  expected.label(1, 27, " QUILLORANT ver.2.1 ", kLabel, 20);
  for (int n = 1; n <= 10; ++n) {
    expected.put(2 * n + 2, 1, std::to_string(n) + "." + kHostileNames[n - 1].glyphs + ">",
                 kScreen);
    expected.put(2 * n + 3, 1, "? a" + std::to_string(n), kScreen);
  }
  expected.put(24, 1, "WOULD YOU LIKE TO CHANGE AN ENTRY (Y/N CAPS ONLY)? ", kScreen);
  ASSERT_TRUE(waitForPicture(session, expected, "the record screen with every field name"));
  expectUntouched(session, title);
}

TEST(HostileContentTest, NamesAndAnswersInTheLookUpMenuAndTheReportsShowAsGlyphs) {
  TmuxSession session{installed("QXFIND")};
  putFile(session.workDir() / "EVIL", fieldFile());
  putFile(session.workDir() / "EVIL.ANS", answerFile());
  const std::string title = titleAtStart(session);
  session.sendText("EVIL\rEVIL.ANS\r");
  ASSERT_TRUE(session.waitForRow(22, std::string(49, ' ') + "PRESS ANY KEY"));
  session.sendKeys("Space");
  ASSERT_NO_FATAL_FAILURE(expectLookUpMenu(session));
  const std::vector<std::string> menu = session.capture();
  for (const Shown& name : kHostileNames) {
    std::string glyphs = name.glyphs;  // a capture drops the blanks at the end of a row
    while (glyphs.ends_with(' ')) glyphs.pop_back();
    bool shown = false;
    for (const std::string& row : menu) shown = shown || row.ends_with(glyphs);
    EXPECT_TRUE(shown) << "no menu line ends with " << glyphs << "\n" << session.dump();
  }
  expectUntouched(session, title);

  // The list-all, its record to the screen: the report is exactly the eleven lines.
  session.typeLine("K");
  ASSERT_TRUE(session.waitFor("{P}rinter or {S}creen?"));
  session.typeLine("S");
  Picture report;
  report.put(1, 1, "MATCH # 1", kScreen);
  for (int n = 1; n <= 10; ++n) {
    report.put(n + 1, 1, kHostileNames[n - 1].glyphs + ": " + kHostileAnswers[n - 1].glyphs,
               kScreen);
  }
  report.put(12, 41, "PRESS ANY KEY TO CONTINUE", kScreen);
  ASSERT_TRUE(waitForPicture(session, report, "the match report"));
  expectUntouched(session, title);

  // The same record to the printer: its lines are glyphs in UTF-8, each ended by LF.
  session.sendKeys("Space");
  ASSERT_TRUE(session.waitFor("That's all the ANSWERs"));
  session.sendKeys("Space");
  ASSERT_NO_FATAL_FAILURE(expectLookUpMenu(session));
  session.typeLine("K");
  ASSERT_TRUE(session.waitFor("{P}rinter or {S}creen?"));
  session.typeLine("P");
  ASSERT_TRUE(session.waitForRow(1, std::string(40, ' ') + "PRESS ANY KEY TO CONTINUE"));
  session.sendKeys("Space");
  ASSERT_TRUE(session.waitFor("That's all the ANSWERs"));
  session.sendKeys("Space");
  ASSERT_NO_FATAL_FAILURE(expectLookUpMenu(session));
  std::string printed = "MATCH # 1 \n";
  for (int n = 0; n < 10; ++n) {
    printed += kHostileNames[n].glyphs + ": " + kHostileAnswers[n].glyphs + "\n";
  }
  EXPECT_EQ(session.fakeLog("lp.out"), printed);
  expectUntouched(session, title);
}

}  // namespace
}  // namespace quill::e2e
