// Ending signals in each of the four installed programs, at a key wait, in a line input and in a
// pause: SIGINT (Ctrl-C typed in the pane), SIGTERM and SIGHUP each end the program with
// 128 + the signal's number and leave the terminal as it was: the alternate screen left, the
// cursor shown, line wrap on, and the tty's modes (echo, canonical input) exactly as before.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>

#include "fault_helpers.h"
#include "screens.h"
#include "steps.h"
#include "tmux_session.h"

namespace quill::e2e {
namespace {

// Ten names PETS holds, and the one record of ANS.
void writeDatabase(const TmuxSession& session) {
  putFile(session.workDir() / "PETS", kFieldFileBytes);
  putFile(session.workDir() / "ANS", "ANN,ROME,31,CAT,,RED,RICE,GOLF,,OK\r\n");
}

// A place where a program waits, and the steps that take it there.
struct Place {
  const char* name;
  const char* program;
  void (*reach)(TmuxSession&);
  bool pause;  // the program is in a timed pause there, not waiting for a key
};

void menuKeyWait(TmuxSession& s) { ASSERT_NO_FATAL_FAILURE(expectOptionsScreen(s)); }

void menuLineInput(TmuxSession& s) {
  ASSERT_NO_FATAL_FAILURE(expectOptionsScreen(s));
  s.sendKeys("D");
  ASSERT_TRUE(s.waitFor(" FILENAME:"));
  s.sendText("PAR");
  ASSERT_TRUE(s.waitFor(" FILENAME:PAR"));
}

// The pauses' steps end on the key that starts the pause: the test then watches the program
// itself, far sooner than a look at the pane, and stops it in the pause.
void menuPause(TmuxSession& s) {
  ASSERT_NO_FATAL_FAILURE(expectOptionsScreen(s));
  s.sendKeys("C");
}

void constructLineInput(TmuxSession& s) {
  ASSERT_TRUE(s.waitForRow(7, "WOULD YOU LIKE TO CONTINUE (Y/N (CAPS ONLY))?"));
  s.sendText("YE");
  ASSERT_TRUE(s.waitForRow(7, "WOULD YOU LIKE TO CONTINUE (Y/N (CAPS ONLY))? YE"));
}

void constructKeyWait(TmuxSession& s) {
  ASSERT_NO_FATAL_FAILURE(constructToTheFinalMessage(s, "NEW", kFields));
}

void constructPause(TmuxSession& s) {
  ASSERT_TRUE(s.waitForRow(7, "WOULD YOU LIKE TO CONTINUE (Y/N (CAPS ONLY))?"));
  s.typeLine("N");
}

void firstQuestion(TmuxSession& s) {
  ASSERT_TRUE(s.waitForRow(9, "NAME OF FIELD FILE?"));
  s.sendText("PE");
  ASSERT_TRUE(s.waitForRow(9, "NAME OF FIELD FILE? PE"));
}

void answerKeyWait(TmuxSession& s) {
  writeDatabase(s);
  ASSERT_TRUE(s.waitForRow(9, "NAME OF FIELD FILE?"));
  s.sendText("PETS\rNEW.ANS\r");
  ASSERT_TRUE(s.waitForRow(22, std::string(59, ' ') + "PRESS A KEY"));
}

void findKeyWait(TmuxSession& s) {
  writeDatabase(s);
  ASSERT_TRUE(s.waitForRow(9, "NAME OF FIELD FILE?"));
  s.sendText("PETS\rANS\r");
  ASSERT_TRUE(s.waitForRow(22, std::string(49, ' ') + "PRESS ANY KEY"));
}

void PrintTo(const Place& place, std::ostream* out) { *out << place.name; }

const Place kPlaces[] = {
    {"MenuKeyWait", "QX2", menuKeyWait, false},
    {"MenuLineInput", "QX2", menuLineInput, false},
    {"MenuPause", "QX2", menuPause, true},
    {"ConstructLineInput", "QXCON", constructLineInput, false},
    {"ConstructKeyWait", "QXCON", constructKeyWait, false},
    {"ConstructPause", "QXCON", constructPause, true},
    {"AnswerLineInput", "QXSTART", firstQuestion, false},
    {"AnswerKeyWait", "QXSTART", answerKeyWait, false},
    {"FindLineInput", "QXFIND", firstQuestion, false},
    {"FindKeyWait", "QXFIND", findKeyWait, false},
};

// Reads the process's state letter from /proc/<pid>/stat ('T' when stopped).
char processState(pid_t pid) {
  std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
  std::size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

class SignalTest : public ::testing::TestWithParam<std::tuple<Place, int>> {};

TEST_P(SignalTest, EndsWith128PlusTheSignalAndRestoresTheTerminal) {
  const auto [place, sig] = GetParam();
  // A pause is short: the program may have left it before the test stops it there. Then the
  // whole run is tried again, up to three times.
  for (int attempt = 1;; ++attempt) {
    Wrapper wrapper = Wrapper::recordingModes(place.program);
    TmuxSession session{wrapper.script()};
    ASSERT_NO_FATAL_FAILURE(place.reach(session));
    const pid_t program = childOf(session.panePid());
    ASSERT_GT(program, 0) << "the program under the wrapper";

    if (place.pause) {
      // In its pause the program sleeps in a wait with a time-out, where a key wait has none.
      // Not asserted: a pause missed is found below, and the run tried again.
      (void)pollUntil([&] { return test::pollWaitOf(program) == test::PollWait::Timed; }, 2s);
      ASSERT_EQ(::kill(program, SIGSTOP), 0);
      ASSERT_TRUE(pollUntil([&] { return processState(program) == 'T'; }));
      if (runningProgram(program) != place.program) {
        ::kill(program, SIGCONT);
        ASSERT_LT(attempt, 3) << "the pause was over each time before the program was stopped";
        continue;
      }
    }
    if (sig == SIGINT) {
      session.sendKeys("C-c");
    } else {
      ASSERT_EQ(::kill(program, sig), 0);
    }
    if (place.pause) {
      ASSERT_EQ(::kill(program, SIGCONT), 0);
    }

    ASSERT_TRUE(wrapper.waitForProgramEnd(session));
    EXPECT_TRUE(terminalRestored(session));
    EXPECT_TRUE(modesRestored(wrapper.modesBefore(), wrapper.modesAfter()));
    session.sendKeys("Enter");
    ASSERT_TRUE(session.waitForExit());
    EXPECT_EQ(session.exitStatus(), 128 + sig);
    EXPECT_EQ(session.fakeLog("error.log"), "<missing>") << "a signal is no fault";
    return;
  }
}

INSTANTIATE_TEST_SUITE_P(Places, SignalTest,
                         ::testing::Combine(::testing::ValuesIn(kPlaces),
                                            ::testing::Values(SIGINT, SIGTERM, SIGHUP)),
                         [](const auto& info) {
                           const int sig = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param).name) +
                                  (sig == SIGINT    ? "CtrlC"
                                   : sig == SIGTERM ? "Term"
                                                    : "Hup");
                         });

}  // namespace
}  // namespace quill::e2e
