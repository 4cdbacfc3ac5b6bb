// A whole session through every program: a database constructed, three records typed, look-ups
// reported to the screen and to the fake `lp`, the list-all, and back to the menu and out; the
// printer's lines checked one by one. And a printer that fails, which starts `error`.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fault_helpers.h"
#include "screens.h"
#include "steps.h"
#include "temp_dir.h"
#include "tmux_session.h"

namespace quill::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kQuestion =
    "Would you like QUILLORANT to copy the matches to the {P}rinter or {S}creen?";
const std::string kContinue = std::string(40, ' ') + "PRESS ANY KEY TO CONTINUE";
const std::string kClosing =
    "That's all the ANSWERs we found under you input, if there were more that we did "
    "not print please try wording them diffrent next time.";

const Ten kAnn = {"ANN", "ROME", "31", "CAT", "", "RED", "RICE", "GOLF", "", "OK"};
const Ten kBob = {"BOB", "MÜNCHEN", "40", "DOG", "X", "GREY", "BREAD", "TABLE TENNIS", "VW", "NO"};
const Ten kCy = {"CY", "ROME", "22", "DOG", "", "RED", "PASTA", "", "FIAT", "ÇA VA"};

// The eleven lines of a match report, as the screen shows them and the printer gets them.
std::vector<std::string> report(int number, const Ten& answers) {
  std::vector<std::string> lines = {"MATCH # " + std::to_string(number) + " "};
  for (int n = 0; n < 10; ++n) lines.push_back(kFields[n] + ": " + answers[n]);
  return lines;
}

// The printer's bytes for some reports: UTF-8, each line ended by LF.
std::string printed(const std::vector<std::vector<std::string>>& reports) {
  std::string out;
  for (const auto& lines : reports) {
    for (const std::string& line : lines) out += line + "\n";
  }
  return out;
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The first printer-or-screen question of a look-up is on `row`; a later one follows a report.
void answerQuestion(TmuxSession& session, int row, std::string_view reply) {
  ASSERT_TRUE(session.waitForRow(row, kQuestion));
  session.typeLine(reply);
}

void expectScreenReport(TmuxSession& session, int number, const Ten& answers) {
  ASSERT_TRUE(session.waitForRow(12, kContinue));
  std::vector<std::string> rows = session.capture();
  std::vector<std::string> lines = report(number, answers);
  for (int row = 1; row <= 11; ++row) {
    EXPECT_EQ(rows[row - 1], trimmed(lines[row - 1])) << "row " << row;
  }
  session.sendKeys("Space");
}

// A printer report leaves the screen cleared with the continue line alone on row 1.
void expectPrinterReport(TmuxSession& session) {
  ASSERT_TRUE(session.waitUntil(
      [&] {
        std::vector<std::string> rows = session.capture();
        return rows.size() == 25 && rows[0] == kContinue && rows[1].empty();
      },
      "the continue line of a printer report"));
  session.sendKeys("Space");
}

// The closing message from `row` on, then a key and the look-up menu again.
void closeLookUp(TmuxSession& session, int row) {
  ASSERT_TRUE(session.waitForRow(row, trimmed(kClosing.substr(0, 80))));
  ASSERT_TRUE(session.waitForRow(row + 1, kClosing.substr(80)));
  session.sendKeys("Space");
  ASSERT_NO_FATAL_FAILURE(expectLookUpMenu(session));
}

TEST(FindTest, WholeSessionFromConstructToPrintedReports) {
  TmuxSession session{installed("QX2")};
  ASSERT_NO_FATAL_FAILURE(constructDatabase(session, "PETS", kFields));
  ASSERT_NO_FATAL_FAILURE(startAnswering(session, "PETS", "PETS.ANS"));
  for (const Ten* record : {&kAnn, &kBob, &kCy}) {
    ASSERT_NO_FATAL_FAILURE(typeRecord(session, kFields, *record));
    ASSERT_NO_FATAL_FAILURE(keepRecord(session));
  }
  session.typeLine("DONE");
  ASSERT_NO_FATAL_FAILURE(startFinding(session, "PETS", "PETS.ANS"));

  std::vector<std::string> menu = session.capture();
  EXPECT_EQ(menu[11], std::string(22, ' ') + "{E} Look up by");
  EXPECT_EQ(menu[16], std::string(22, ' ') + "{J} Look up by CAFÉ");

  // By name, to the screen.
  session.typeLine("A");
  ASSERT_TRUE(session.waitForRow(23, "LISTED UNDER ANSWER:"));
  session.typeLine("BOB");
  ASSERT_NO_FATAL_FAILURE(answerQuestion(session, 24, "S"));
  ASSERT_NO_FATAL_FAILURE(expectScreenReport(session, 1, kBob));
  ASSERT_NO_FATAL_FAILURE(closeLookUp(session, 13));

  // By pet: the first hit to the printer, the second to the screen, numbered on across both.
  session.typeLine("D");
  ASSERT_TRUE(session.waitForRow(23, "LISTED UNDER ANSWER:"));
  session.typeLine("DOG");
  ASSERT_NO_FATAL_FAILURE(answerQuestion(session, 24, "P"));
  ASSERT_NO_FATAL_FAILURE(expectPrinterReport(session));
  ASSERT_NO_FATAL_FAILURE(answerQuestion(session, 2, "s"));
  ASSERT_NO_FATAL_FAILURE(expectScreenReport(session, 2, kCy));
  ASSERT_NO_FATAL_FAILURE(closeLookUp(session, 13));

  // Everything, to the printer.
  session.typeLine("K");
  ASSERT_NO_FATAL_FAILURE(answerQuestion(session, 23, "P"));
  ASSERT_NO_FATAL_FAILURE(expectPrinterReport(session));
  ASSERT_NO_FATAL_FAILURE(answerQuestion(session, 2, "P"));
  ASSERT_NO_FATAL_FAILURE(expectPrinterReport(session));
  ASSERT_NO_FATAL_FAILURE(answerQuestion(session, 2, "P"));
  ASSERT_NO_FATAL_FAILURE(expectPrinterReport(session));
  ASSERT_NO_FATAL_FAILURE(closeLookUp(session, 2));

  session.typeLine("M");
  ASSERT_NO_FATAL_FAILURE(expectOptionsScreen(session));
  session.sendKeys("Escape");
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_FALSE(session.alternateOn());

  // One job a look-up that printed, each record eleven lines.
  std::string first = printed({report(1, kBob)});
  std::string second = printed({report(1, kAnn), report(2, kBob), report(3, kCy)});
  EXPECT_EQ(session.fakeLog("lp.job.1"), first);
  EXPECT_EQ(session.fakeLog("lp.job.2"), second);
  EXPECT_EQ(session.fakeLog("lp.job.3"), "<missing>");
  EXPECT_EQ(session.fakeLog("lp.out"), first + second);
  EXPECT_EQ(session.fakeLog("lp.args"), "-s\n-s\n");
  EXPECT_EQ(session.fakeLog("lp.mark"), "none\nnone\n") << "the hand-over mark is ours";
  EXPECT_EQ(slurp(session.workDir() / "PETS.ANS"),
            "ANN,ROME,31,CAT,,RED,RICE,GOLF,,OK\r\n"
            "BOB,M\x9aNCHEN,40,DOG,X,GREY,BREAD,TABLE TENNIS,VW,NO\r\n"
            "CY,ROME,22,DOG,,RED,PASTA,,FIAT,\x80"
            "A VA\r\n");
}

TEST(FindTest, APrinterThatFailsStartsErrorWithNoFileOrPipeLeftOpen) {
  TmuxSession session{installed("QX2")};
  std::ofstream(session.workDir() / "PETS", std::ios::binary) << kFieldFileBytes;
  std::ofstream(session.workDir() / "PETS.ANS", std::ios::binary)
      << "ANN,ROME,31,CAT,,RED,RICE,GOLF,,OK\r\n";
  std::ofstream(session.logDir() / "lp.fail");
  ASSERT_NO_FATAL_FAILURE(startFinding(session, "PETS", "PETS.ANS"));

  session.typeLine("K");
  ASSERT_NO_FATAL_FAILURE(answerQuestion(session, 23, "P"));
  // The refusal shows at the write of a line or at the end of the job, after the report.
  ASSERT_TRUE(
      session.waitUntil([&] { return session.paneDead() || session.capture()[0] == kContinue; },
                        "the fault or the continue line"));
  if (!session.paneDead()) session.sendKeys("Space");

  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.exitStatus(), 0) << "the fake error ends with 0";
  std::string transcript = session.transcript();
  EXPECT_NE(transcript.find("FAKE ERROR RAN"), std::string::npos) << transcript;
  EXPECT_EQ(transcript.find("out of paper"), std::string::npos) << "lp's message on the screen";
  std::string log = session.fakeLog("error.log");
  ASSERT_NE(log, "<missing>");
  EXPECT_EQ(extraDescriptors(log), std::vector<std::string>{}) << log;
}

// A parent that ignores SIGCHLD (bash's trap '' CHLD; dash's does not) passes that on through exec;
// the print job's end is still told as lp ended it, printed or refused.
TEST(FindTest, APrintJobEndsAsLpEndedItThoughTheParentIgnoredSigchld) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "lp refuses the job" : "lp prints the job");
    const Wrapper wrapper = Wrapper::ignoringSigchld("QX2");
    TmuxSession session{wrapper.script()};
    std::ofstream(session.workDir() / "PETS", std::ios::binary) << kFieldFileBytes;
    std::ofstream(session.workDir() / "PETS.ANS", std::ios::binary)
        << "ANN,ROME,31,CAT,,RED,RICE,GOLF,,OK\r\n";
    if (refused) std::ofstream(session.logDir() / "lp.fail");
    ASSERT_NO_FATAL_FAILURE(startFinding(session, "PETS", "PETS.ANS"));

    session.typeLine("K");
    ASSERT_NO_FATAL_FAILURE(answerQuestion(session, 23, "P"));
    if (!refused) {
      ASSERT_NO_FATAL_FAILURE(expectPrinterReport(session));
      ASSERT_TRUE(session.waitForRow(2, trimmed(kClosing.substr(0, 80))));
      EXPECT_EQ(session.fakeLog("lp.job.1"), printed({report(1, kAnn)}));
      session.sendKeys("Space");
      ASSERT_NO_FATAL_FAILURE(expectLookUpMenu(session));
      continue;
    }
    // The refusal shows at the write of a line or at the end of the job, after the report.
    ASSERT_TRUE(
        session.waitUntil([&] { return session.paneDead() || session.capture()[0] == kContinue; },
                          "the fault or the continue line"));
    if (!session.paneDead()) session.sendKeys("Space");
    ASSERT_TRUE(session.waitForExit());
    EXPECT_NE(session.transcript().find("FAKE ERROR RAN"), std::string::npos)
        << session.transcript();
  }
}

}  // namespace
}  // namespace quill::e2e
