// quill view in a real terminal: a window of its own size that follows resizes and is left as
// found; records appended elsewhere showing without a key, a replaced file shown anew, and no
// wake-up while nothing changes; and QXSTART typing records in one window while the view
// corrects the same file in another, every record kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "polling.h"
#include "steps.h"
#include "temp_dir.h"
#include "tmux_session.h"

namespace quill::e2e {
namespace {

namespace fs = std::filesystem;

std::string records(std::string_view prefix, int from, int n) {
  std::string out;
  for (int i = from; i < from + n; ++i) {
    out += std::string(prefix) + std::to_string(i) + ",ROME,31,CAT,,RED,RICE,GOLF,,OK\r\n";
  }
  return out;
}

// The pane's row `row` (1-based) holds `text`.
bool rowHolds(const TmuxSession& session, int row, std::string_view text) {
  const std::vector<std::string> rows = session.capture();
  return static_cast<int>(rows.size()) >= row &&
         rows[static_cast<std::size_t>(row - 1)].find(text) != std::string::npos;
}

// Voluntary and involuntary context switches of a process: each wake-up counts one.
long switches(pid_t pid) {
  std::istringstream status(slurp("/proc/" + std::to_string(pid) + "/status"));
  long total = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.find("ctxt_switches:") != std::string::npos) {
      total += std::atol(line.substr(line.find(':') + 1).c_str());
    }
  }
  return total;
}

void appendTo(const fs::path& file, const std::string& bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

class ViewE2e : public ::testing::Test {
 protected:
  // The view in a pane of `width` x `height`, over PETS and PETS.ANS holding `answers`, made in
  // a folder of their own first (the pane's folder is made as the program starts).
  void start(const std::string& answers, int width = 80, int height = 25) {
    folder_.emplace();
    test::writeFile(file("PETS"), kFieldFileBytes);
    test::writeFile(file("PETS.ANS"), answers);
    session_.emplace(
        installed("quill"),
        TmuxSession::Options{
            width, height, {"view", file("PETS").string(), file("PETS.ANS").string()}});
  }
  fs::path file(std::string_view name) const { return folder_->path() / name; }

  std::optional<ScratchDir> folder_;
  std::optional<TmuxSession> session_;
};

TEST_F(ViewE2e, AWindowOfItsOwnFollowsResizesAndIsLeftAsFound) {
  start(records("R", 1, 100), 100, 30);
  TmuxSession& s = *session_;
  ASSERT_TRUE(s.waitFor("record 1 of 100"));
  EXPECT_TRUE(rowHolds(s, 1, "NAME")) << s.dump();
  EXPECT_TRUE(rowHolds(s, 1, "FIELD 5")) << s.dump();
  EXPECT_TRUE(rowHolds(s, 1, "CAFÉ")) << s.dump();
  EXPECT_TRUE(rowHolds(s, 29, "R28")) << s.dump();
  EXPECT_TRUE(rowHolds(s, 30, "PETS.ANS")) << s.dump();
  EXPECT_TRUE(s.alternateOn());

  s.resize(50, 12);
  ASSERT_TRUE(s.waitUntil([&] { return rowHolds(s, 12, "record 1 of 100"); }, "the 12th row"));
  EXPECT_TRUE(rowHolds(s, 11, "R10")) << s.dump();
  s.resize(30, 8);
  ASSERT_TRUE(s.waitFor("(q leaves)"));
  s.sendKeys("G");  // dropped while the notice is up
  s.resize(80, 25);
  ASSERT_TRUE(s.waitUntil([&] { return rowHolds(s, 25, "record 1 of 100"); }, "the 25th row"));
  s.sendKeys("G");
  ASSERT_TRUE(s.waitFor("record 100 of 100"));
  EXPECT_TRUE(rowHolds(s, 24, "R100")) << s.dump();

  // q leaves through the notice too.
  s.resize(30, 8);
  ASSERT_TRUE(s.waitFor("(q leaves)"));
  s.sendKeys("q");
  ASSERT_TRUE(s.waitForExit());
  EXPECT_EQ(s.exitStatus(), 0);
  EXPECT_FALSE(s.alternateOn());
}

TEST_F(ViewE2e, AppendsShowWithoutAKeyAReplacedFileIsShownAnewAndIdleWakesNothing) {
  start(records("R", 1, 5));
  TmuxSession& s = *session_;
  ASSERT_TRUE(s.waitFor("record 1 of 5"));
  const pid_t pid = s.panePid();

  // Idle: asleep in its wait with no time-out, then not one wake-up over three seconds.
  ASSERT_TRUE(test::pollUntil([&] { return test::pollWaitOf(pid) == test::PollWait::Untimed; }));
  const long before = switches(pid);
  const long cpu = cpuTicks(pid);
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(switches(pid), before);
  EXPECT_EQ(cpuTicks(pid), cpu);

  // Another program appends: the record shows and the count grows.
  ASSERT_NO_FATAL_FAILURE(appendTo(file("PETS.ANS"), records("NEW", 1, 1)));
  ASSERT_TRUE(s.waitFor("record 1 of 6"));
  ASSERT_TRUE(s.waitFor("NEW1"));

  // Another quill rewrites it: the view reads the new file, the cursor on its record.
  s.sendKeys("Down");
  s.sendKeys("Down");
  ASSERT_TRUE(s.waitFor("record 3 of 6"));
  const int removed = test::waitForExit(test::spawnProgram(
      installed("quill").string(),
      {"remove", file("PETS").string(), file("PETS.ANS").string(), "1", "--no-backup"}));
  ASSERT_EQ(removed, 0);
  ASSERT_TRUE(s.waitFor("was replaced"));
  EXPECT_TRUE(s.waitFor("record 2 of 5"));
  s.sendKeys("q");
  ASSERT_TRUE(s.waitForExit());
}

TEST_F(ViewE2e, RecordsAppendedUnderASortTakeTheirPlace) {
  start(records("R", 1, 5));
  TmuxSession& s = *session_;
  ASSERT_TRUE(s.waitFor("record 1 of 5"));
  s.sendText("S");  // by NAME, falling: R5 R4 R3 R2 R1
  ASSERT_TRUE(s.waitUntil([&] { return rowHolds(s, 2, "R5 "); }, "the sort"));
  ASSERT_NO_FATAL_FAILURE(appendTo(file("PETS.ANS"), records("R", 35, 1)));
  // R35 sorts between R4 and R3, as text.
  ASSERT_TRUE(s.waitFor("1 new record"));
  EXPECT_TRUE(rowHolds(s, 3, "R4 ")) << s.dump();
  EXPECT_TRUE(rowHolds(s, 4, "R35")) << s.dump();
  EXPECT_TRUE(rowHolds(s, 5, "R3 ")) << s.dump();
  s.sendKeys("q");
  ASSERT_TRUE(s.waitForExit());
}

TEST_F(ViewE2e, AFileCutShortOrGrownWithAHalfLineIsShownAsCheckSaysIt) {
  start(records("R", 1, 30));
  TmuxSession& s = *session_;
  ASSERT_TRUE(s.waitFor("record 1 of 30"));
  // Half a line: no record, and said so.
  ASSERT_NO_FATAL_FAILURE(appendTo(file("PETS.ANS"), "HALF,LI"));
  ASSERT_TRUE(s.waitFor("no line end"));
  EXPECT_TRUE(rowHolds(s, 25, "record 1 of 30")) << s.dump();
  // Its end comes: a record.
  ASSERT_NO_FATAL_FAILURE(appendTo(file("PETS.ANS"), "NE,3,,,,,,,\r\n"));
  ASSERT_TRUE(s.waitFor("record 1 of 31"));
  // Cut short: read anew, never a line past the end.
  fs::resize_file(file("PETS.ANS"), records("R", 1, 10).size());
  ASSERT_TRUE(s.waitFor("cut short"));
  ASSERT_TRUE(s.waitFor("record 1 of 10"));
  s.sendKeys("G");
  ASSERT_TRUE(s.waitFor("record 10 of 10"));
  s.sendKeys("q");
  ASSERT_TRUE(s.waitForExit());
  EXPECT_EQ(s.exitStatus(), 0);
}

TEST_F(ViewE2e, TinyWindowsManyResizesAndAPasteOfAMegabyteAreNoProblem) {
  start(records("R", 1, 30));
  TmuxSession& s = *session_;
  ASSERT_TRUE(s.waitFor("record 1 of 30"));
  s.resize(1, 1);
  s.resize(2, 2);
  for (int i = 0; i < 200; ++i) s.resize(40 + i % 60, 10 + i % 20);
  s.resize(80, 25);
  ASSERT_TRUE(s.waitUntil([&] { return rowHolds(s, 25, "record 1 of 30"); }, "the 25th row"));
  // A megabyte pasted into the editor, then given up: nothing changed, the view goes on.
  const std::string before = test::readFile(file("PETS.ANS"));
  s.sendKeys("e");
  const fs::path paste = s.logDir() / "paste";
  test::writeFile(paste, std::string(1 << 20, 'p'));
  s.pasteFile(paste);
  ASSERT_TRUE(s.waitFor("ppppppppppppppppppppppppppppppppppppppppppppppppppp"));
  s.sendKeys("Escape");
  ASSERT_TRUE(s.waitUntil([&] { return rowHolds(s, 25, "record 1 of 30"); }, "the table again"));
  EXPECT_EQ(test::readFile(file("PETS.ANS")), before);
  ASSERT_EQ(::kill(s.panePid(), SIGTERM), 0);
  ASSERT_TRUE(s.waitForExit());
  EXPECT_EQ(s.exitStatus(), 128 + SIGTERM);
  EXPECT_FALSE(s.alternateOn());
}

TEST_F(ViewE2e, KillNineDuringARemovalLeavesTheFileBeforeOrAfter) {
  const std::string before = records("R", 1, 20000);
  const std::string after = before.substr(before.find('\n') + 1);
  for (int round = 0; round < 8; ++round) {
    start(before);
    TmuxSession& s = *session_;
    ASSERT_TRUE(s.waitFor("record 1 of 20000"));
    s.sendText("dy");
    // A moment from none to about the rewrite's own time.
    std::this_thread::sleep_for(std::chrono::microseconds(round * 1500));
    ASSERT_EQ(::kill(s.panePid(), SIGKILL), 0);
    ASSERT_TRUE(s.waitForExit());
    const std::string now = test::readFile(file("PETS.ANS"));
    EXPECT_TRUE(now == before || now == after)
        << "round " << round << ": " << now.size() << " bytes";
  }
}

// lp refuses a job either unread, ending at any moment (so some write of a job longer than a
// pipe holds meets a closed pipe), or after reading it whole (the refusal shows at the job's end):
// either way the message is what lp said.
TEST_F(ViewE2e, PrintSendsTheRecordsToLpAndARefusalIsAMessage) {
  const int count = 1000;              // some 130 KB printed, past the 64 KiB a pipe holds
  start(records("R", 1, count), 120);  // wide enough for lp's whole message on the status line
  TmuxSession& s = *session_;
  ASSERT_TRUE(s.waitFor("record 1 of " + std::to_string(count)));
  s.sendKeys("P");  // more than a screen: asked first
  ASSERT_TRUE(s.waitFor("print all " + std::to_string(count) + " records shown? (y/n)"));
  s.sendKeys("y");
  ASSERT_TRUE(s.waitFor(std::to_string(count) + " records sent to the printer"));
  EXPECT_EQ(s.fakeLog("lp.args"), "-s\n");
  const std::string job = s.fakeLog("lp.job.1");
  EXPECT_GT(job.size(), 65536U);
  EXPECT_EQ(job.rfind("MATCH # 1 \nNAME: R1\nTOWN: ROME\n", 0), 0U) << job.substr(0, 200);
  EXPECT_NE(job.find("MATCH # 3 \nNAME: R3\n"), std::string::npos);
  EXPECT_NE(job.find("MATCH # 1000 \nNAME: R1000\n"), std::string::npos);
  EXPECT_NE(job.find("CAFÉ: OK\n"), std::string::npos);  // glyphs in UTF-8

  const std::string refused = "printer: lp failed: lp: Error - the printer is out of paper";
  test::writeFile(s.logDir() / "lp.fail", "");
  s.sendKeys("P");
  ASSERT_TRUE(s.waitFor("(y/n)"));
  s.sendKeys("y");
  ASSERT_TRUE(s.waitFor(refused)) << "refused unread";
  fs::remove(s.logDir() / "lp.fail");
  s.sendKeys("p");
  ASSERT_TRUE(s.waitFor("1 record sent to the printer"));
  test::writeFile(s.logDir() / "lp.readfail", "");
  s.sendKeys("p");
  ASSERT_TRUE(s.waitFor(refused)) << "refused after reading the job";
  EXPECT_EQ(s.fakeLog("lp.job.3"), s.fakeLog("lp.job.2")) << "lp read it whole";
  s.sendKeys("q");
  ASSERT_TRUE(s.waitForExit());
  EXPECT_EQ(s.exitStatus(), 0);
}

TEST_F(ViewE2e, APasteIsNeverTakenAsKeysAndGoesIntoAPromptAsText) {
  const std::string before = records("R", 1, 5);
  start(before);
  TmuxSession& s = *session_;
  ASSERT_TRUE(s.waitFor("record 1 of 5"));
  const fs::path paste = file("paste");
  test::writeFile(paste, "X\rjdy\r");
  s.pasteFile(paste, true);
  ASSERT_TRUE(s.waitFor("a paste goes only into a prompt"));
  EXPECT_EQ(test::readFile(file("PETS.ANS")), before);
  EXPECT_TRUE(rowHolds(s, 25, "record 1 of 5")) << s.dump();
  // Into the search prompt as text: the line ends left out.
  s.sendText("/");
  s.pasteFile(paste, true);
  ASSERT_TRUE(s.waitFor("/Xjdy"));
  s.sendKeys("Escape");
  ASSERT_TRUE(s.waitUntil([&] { return rowHolds(s, 25, "record 1 of 5"); }, "the prompt gone"));
  s.sendKeys("q");
  ASSERT_TRUE(s.waitForExit());
  EXPECT_EQ(test::readFile(file("PETS.ANS")), before);
}

TEST_F(ViewE2e, CtrlZGivesTheShellItsTerminalAndFgPaintsTheViewAgain) {
  // In a shell with job control, as a user runs it.
  folder_.emplace();
  test::writeFile(file("PETS"), kFieldFileBytes);
  test::writeFile(file("PETS.ANS"), records("R", 1, 5));
  session_.emplace("/bin/bash", TmuxSession::Options{80, 25, {"--norc", "--noprofile", "-i"}});
  TmuxSession& s = *session_;
  ASSERT_TRUE(s.waitFor("bash"));
  s.typeLine(installed("quill").string() + " view " + file("PETS").string() + " " +
             file("PETS.ANS").string());
  ASSERT_TRUE(s.waitFor("record 1 of 5"));
  s.sendKeys("C-z");
  ASSERT_TRUE(s.waitFor("Stopped"));
  EXPECT_FALSE(s.alternateOn());
  s.typeLine("fg");
  ASSERT_TRUE(s.waitUntil([&] { return s.alternateOn() && rowHolds(s, 25, "record 1 of 5"); },
                          "the view painted again"));
  EXPECT_TRUE(rowHolds(s, 2, "R1")) << s.dump();
  s.sendKeys("q");
  ASSERT_TRUE(s.waitUntil([&] { return !s.alternateOn(); }, "the view gone"));
  s.typeLine("exit");
  ASSERT_TRUE(s.waitForExit());
}

TEST_F(ViewE2e, TheUndoOfARemovalOutlivesAQuillRemoveOfAnotherRecord) {
  const std::string before = records("R", 1, 5);
  start(before);
  TmuxSession& s = *session_;
  ASSERT_TRUE(s.waitFor("record 1 of 5"));
  s.sendText("jdy");
  ASSERT_TRUE(s.waitFor("u brings it back"));
  // Another program rewrites the file: R4 removed from a shell.
  const fs::path err = file("remove.err");
  const pid_t pid = test::spawnProgram(
      installed("quill").string(),
      {"remove", file("PETS").string(), file("PETS.ANS").string(), "--where", "NAME=R4"},
      "/dev/null", "/dev/null", err.c_str());
  ASSERT_EQ(test::waitForExit(pid), 0) << test::readFile(err);
  ASSERT_TRUE(s.waitFor("replaced; shown anew"));
  s.sendText("u");
  ASSERT_TRUE(s.waitFor("undone"));
  std::string expected = before;
  expected.erase(expected.find("R4,"), records("R", 4, 1).size());
  EXPECT_EQ(test::readFile(file("PETS.ANS")), expected);
  s.sendKeys("q");
  ASSERT_TRUE(s.waitForExit());
}

TEST(ViewBesideQxstart, RecordsTypedWhileTheViewCorrectsAreAllKept) {
  TmuxSession typing{installed("QX2")};
  const fs::path dir = typing.workDir();
  test::writeFile(dir / "PETS", kFieldFileBytes);
  test::writeFile(dir / "PETS.ANS", records("OLD", 0, 50));
  ASSERT_NO_FATAL_FAILURE(startAnswering(typing, "PETS", "PETS.ANS"));
  TmuxSession::Options options{
      80, 25, {"view", (dir / "PETS").string(), (dir / "PETS.ANS").string()}};
  TmuxSession view{installed("quill"), options};
  ASSERT_TRUE(view.waitFor("record 1 of 50"));

  const int typed = 8;
  std::atomic<bool> failed{false};
  std::thread typist([&] {
    for (int i = 0; i < typed && !failed; ++i) {
      const Ten answers = {"NEW" + std::to_string(i), "T", "1", "P", "", "H", "F", "S", "C", "N"};
      typeRecord(typing, kFields, answers);
      keepRecord(typing);
    }
  });
  // Meanwhile the view edits, removes, undoes and adds, a round after another; each step is
  // waited for in the file.
  const auto fileHolds = [&](const std::string& text) {
    return test::pollUntil(
        [&] { return test::readFile(dir / "PETS.ANS").find(text) != std::string::npos; });
  };
  const auto fileLacks = [&](const std::string& text) {
    return test::pollUntil(
        [&] { return test::readFile(dir / "PETS.ANS").find(text) == std::string::npos; });
  };
  for (int round = 0; round < 3 && !failed; ++round) {
    view.sendKeys("g");
    view.sendText("eX");
    view.sendKeys("Enter");
    if (!fileHolds("OLD0" + std::string(static_cast<std::size_t>(round + 1), 'X') + ","))
      failed = true;
    view.sendKeys("Down");
    view.sendText("dy");
    if (!fileLacks("\nOLD1,")) failed = true;
    view.sendText("u");
    if (!fileHolds("\nOLD1,")) failed = true;
    view.sendText("aADD" + std::to_string(round));
    for (int k = 0; k < 10; ++k) view.sendKeys("Enter");
    if (!fileHolds("ADD" + std::to_string(round) + ",")) failed = true;
  }
  typist.join();
  ASSERT_FALSE(failed) << view.dump();

  std::vector<std::string> lines;
  {
    std::istringstream in(test::readFile(dir / "PETS.ANS"));
    for (std::string line; std::getline(in, line, '\n');) lines.push_back(line);
  }
  for (const std::string& line : lines) {
    ASSERT_TRUE(line.ends_with("\r")) << line;
    ASSERT_EQ(std::count(line.begin(), line.end(), ','), 9) << line;
  }
  const auto count = [&](const std::string& first) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.starts_with(first + ","); });
  };
  for (int i = 0; i < typed; ++i) EXPECT_EQ(count("NEW" + std::to_string(i)), 1) << i;
  for (int r = 0; r < 3; ++r) EXPECT_EQ(count("ADD" + std::to_string(r)), 1) << r;
  EXPECT_EQ(count("OLD0XXX"), 1);
  EXPECT_EQ(lines.size(), 50U + typed + 3U);
  // And the view shows them all.
  EXPECT_TRUE(view.waitFor("of " + std::to_string(lines.size())));
  view.sendKeys("q");
  ASSERT_TRUE(view.waitForExit());
  EXPECT_EQ(view.exitStatus(), 0);
}

}  // namespace
}  // namespace quill::e2e
