// Ending signals while a program waits on another process or on the terminal: a print job to an
// `lp` that lingers or never reads, and a terminal whose output is stopped (a frozen link). Each
// ends the program at once with 128 + the signal and the tty's modes as they were; a job of whole
// records is left to lp, one cut inside a record is cancelled, and Ctrl-C never reaches lp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>

#include "fault_helpers.h"
#include "steps.h"
#include "tmux_session.h"

namespace quill::e2e {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kQuestion =
    "Would you like QUILLORANT to copy the matches to the {P}rinter or {S}creen?";
const std::string kContinue = std::string(40, ' ') + "PRESS ANY KEY TO CONTINUE";
// How soon a signal ends a program that waits on lp or on the terminal.
constexpr auto kPromptly = 2s;

using test::alive;

// True while process `pid` sleeps in ppoll and leaves the bytes typed in the pane's tty (`pane`)
// unread, as many as at the last look (`typedBefore`, updated): not its key wait, which would take
// them, but its wait for a terminal that takes no output. The program takes every key typed ahead
// before it paints, so it may sleep with nothing left to read: then `typeOne` types a key, which
// the key wait takes and the wait to write leaves. (It writes through a descriptor of its own, so
// its standard output never shows that wait.)
bool waitsToWrite(pid_t pid, int pane, int& typedBefore, const std::function<void()>& typeOne) {
  std::istringstream syscall(slurp("/proc/" + std::to_string(pid) + "/syscall"));
  long number = -1;
  const bool sleeps = (syscall >> number) && number == SYS_ppoll;
  int typed = 0;
  if (::ioctl(pane, FIONREAD, &typed) != 0) typed = -1;
  if (sleeps && typed == 0 && typedBefore == 0) typeOne();
  const bool still = typed > 0 && typed == typedBefore;
  typedBefore = typed;
  return sleeps && still;
}

// Sends `sig` to the program, Ctrl-C typed in the pane for SIGINT.
void sendSignal(TmuxSession& session, pid_t program, int sig) {
  if (sig == SIGINT) {
    session.sendKeys("C-c");
  } else {
    ASSERT_EQ(::kill(program, sig), 0);
  }
}

// The program's end after a signal: within kPromptly, with 128 + the signal and the modes back.
void expectEndedBySignal(TmuxSession& session, const Wrapper& wrapper, pid_t program, int sig,
                         Clock::time_point sent) {
  ASSERT_TRUE(pollUntil([&] { return !alive(program); }, 10s));
  EXPECT_LT(Clock::now() - sent, kPromptly);
  ASSERT_TRUE(wrapper.waitForProgramEnd(session));
  EXPECT_TRUE(modesRestored(wrapper.modesBefore(), wrapper.modesAfter()));
  session.sendKeys("Enter");
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.exitStatus(), 128 + sig);
  EXPECT_EQ(session.fakeLog("error.log"), "<missing>") << "a signal is no fault";
}

struct PrintCase {
  const char* name;
  bool cutRecord;  // one record of 5 MB to an lp that never reads, else three to one that lingers
  bool lpIgnoresHangUp;
  int sig;
};

void PrintTo(const PrintCase& c, std::ostream* out) { *out << c.name; }

const PrintCase kPrintCases[] = {
    {"WholeRecordTerm", false, false, SIGTERM},
    {"WholeRecordCtrlC", false, false, SIGINT},
    {"WholeRecordHangUpToAnLpThatIgnoresIt", false, true, SIGHUP},
    {"CutRecordTerm", true, false, SIGTERM},
    {"CutRecordCtrlC", true, false, SIGINT},
};

class PrintWaitTest : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintWaitTest, ASignalEndsTheProgramAtOnceAndLpKeepsOnlyWholeRecords) {
  const PrintCase& c = GetParam();
  const std::string small = "ANN,ROME,31,CAT,,RED,RICE,GOLF,,OK\r\n";
  Wrapper wrapper = Wrapper::recordingModes("QXFIND");
  TmuxSession session{wrapper.script()};
  putFile(session.workDir() / "PETS", kFieldFileBytes);
  putFile(session.workDir() / "ANS",
          c.cutRecord ? std::string(5 << 20, 'N') + ",,,,,,,,,\r\n" : small + small + small);
  putFile(session.logDir() / (c.cutRecord ? "lp.stall" : "lp.linger"), "");
  if (c.lpIgnoresHangUp) putFile(session.logDir() / "lp.nohup", "");

  ASSERT_TRUE(session.waitForRow(9, "NAME OF FIELD FILE?"));
  session.sendText("PETS\rANS\r");
  ASSERT_TRUE(session.waitForRow(22, std::string(49, ' ') + "PRESS ANY KEY"));
  session.sendKeys("Space");
  ASSERT_NO_FATAL_FAILURE(expectLookUpMenu(session));
  const pid_t program = childOf(session.panePid());
  ASSERT_GT(program, 0);
  session.typeLine("K");
  ASSERT_TRUE(session.waitForRow(23, kQuestion));
  session.typeLine("P");
  if (!c.cutRecord) {
    // The first record is printed; the program asks about the second.
    ASSERT_TRUE(session.waitForRow(1, kContinue));
    session.sendKeys("Space");
    ASSERT_TRUE(session.waitForRow(2, kQuestion));
  }
  // lp names itself once it runs, which may be after the program has gone on (with the 5 MB
  // line the program meanwhile waits to write the rest into the full pipe).
  ASSERT_TRUE(pollUntil([&] { return slurp(session.logDir() / "lp.pid") != "<missing>"; }));
  pid_t lp = -1;
  std::istringstream(slurp(session.logDir() / "lp.pid")) >> lp;
  ASSERT_GT(lp, 0);

  const auto sent = Clock::now();
  ASSERT_NO_FATAL_FAILURE(sendSignal(session, program, c.sig));
  ASSERT_NO_FATAL_FAILURE(expectEndedBySignal(session, wrapper, program, c.sig, sent));

  if (c.cutRecord) {
    EXPECT_TRUE(pollUntil([&] { return !alive(lp); })) << "the cut job is cancelled";
  } else {
    const std::string first =
        "MATCH # 1 \nNAME: ANN\nTOWN: ROME\nAGE: 31\nPET: CAT\n: \n"
        "HAIR: RED\nFOOD: RICE\nSPORT: GOLF\nCAR: \nCAFÉ: OK\n";
    EXPECT_TRUE(pollUntil([&] { return session.fakeLog("lp.job.1") == first; }))
        << session.fakeLog("lp.job.1");
    EXPECT_TRUE(alive(lp)) << "the whole job is left to lp, and Ctrl-C never reached it";
    ::kill(lp, SIGKILL);
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, PrintWaitTest, ::testing::ValuesIn(kPrintCases),
                         [](const auto& info) { return std::string(info.param.name); });

class FrozenTerminalTest : public ::testing::TestWithParam<int> {};

TEST_P(FrozenTerminalTest, ASignalEndsTheWaitToWriteAndTheModesComeBack) {
  const int sig = GetParam();
  Wrapper wrapper = Wrapper::recordingModes("QXSTART");
  TmuxSession session{wrapper.script()};
  ASSERT_TRUE(session.waitForRow(9, "NAME OF FIELD FILE?"));
  const pid_t program = childOf(session.panePid());
  ASSERT_GT(program, 0);

  // The pane's output stopped, as a frozen link stops it; then 16 KB pasted, each character
  // echoed.
  const std::string tty = session.format("#{pane_tty}");
  const int pane = ::open(tty.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(pane, 0) << tty;
  ASSERT_EQ(::tcflow(pane, TCOOFF), 0);
  const std::filesystem::path paste = session.logDir() / "paste";
  putFile(paste, std::string(16 * 1024, 'p'));
  session.pasteFile(paste);
  int typedBefore = -1;
  ASSERT_TRUE(pollUntil(
      [&] { return waitsToWrite(program, pane, typedBefore, [&] { session.sendText("p"); }); }));

  const auto sent = Clock::now();
  ASSERT_EQ(::kill(program, sig), 0);
  const bool ended = pollUntil([&] { return !alive(program); }, 10s);
  const auto took = Clock::now() - sent;
  ::tcflow(pane, TCOON);
  ::close(pane);
  ASSERT_TRUE(ended);
  EXPECT_LT(took, kPromptly);
  ASSERT_NO_FATAL_FAILURE(expectEndedBySignal(session, wrapper, program, sig, Clock::now()));
}

INSTANTIATE_TEST_SUITE_P(Signals, FrozenTerminalTest, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) { return info.param == SIGTERM ? "Term" : "Hup"; });

}  // namespace
}  // namespace quill::e2e
