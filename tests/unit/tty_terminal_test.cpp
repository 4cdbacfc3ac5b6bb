// The real device on a pseudo-terminal: keys typed ahead stay in the tty, arrows against a lone
// ESC, signals and a hang-up end the session, the size notice, the writes of a start after a
// hand-over, and the refusal without a terminal.
#include "tty_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "fault.h"
#include "pty_run.h"
#include "write_trace.h"

namespace quill {
namespace {

using test::PtyRun;
using test::runOnPty;
using test::sleepsInPpoll;
using test::writeText;

using Clock = std::chrono::steady_clock;

long long nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

constexpr winsize kFullSize{25, 80, 0, 0};

TEST(TtyTerminalTest, KeysTypedAheadStayInTheTtyForTheNextProgram) {
  const PtyRun run = runOnPty(
      "xterm-256color", kFullSize,
      [](TtyTerminal& terminal) {
        const Key first = terminal.waitKey();
        terminal.leave(Leave::KeepPicture);
        int left = 0;
        ::ioctl(STDIN_FILENO, FIONREAD, &left);
        return describe(first) + " then " + std::to_string(left) + " bytes";
      },
      [](int master, pid_t) { writeText(master, "a\xc3\xa9\x1b[Bz"); });
  EXPECT_EQ(run.result, "'a' then 6 bytes");
}

TEST(TtyTerminalTest, AnArrowIsNeverEscAndALoneEscWaitsForTheDelay) {
  long long escSent = 0;
  const PtyRun run = runOnPty(
      "xterm-256color", kFullSize,
      [](TtyTerminal& terminal) {
        std::string keys = describe(terminal.waitKey());
        keys += " " + describe(terminal.waitKey());
        const Key esc = terminal.waitKey();
        return keys + " " + describe(esc) + " " + std::to_string(nowNs());
      },
      [&](int master, pid_t) {
        writeText(master, "\x1b[A\x1bOB");
        escSent = nowNs();
        writeText(master, "\x1b");
      });
  const auto space = run.result.rfind(' ');
  ASSERT_NE(space, std::string::npos) << run.result;
  EXPECT_EQ(run.result.substr(0, space), "Up Down Escape");
  const long long waited = std::stoll(run.result.substr(space + 1)) - escSent;
  EXPECT_GE(waited, std::chrono::nanoseconds(KeyDecoder::kEscDelay).count());
}

TEST(TtyTerminalTest, EndingSignalsEndTheWaitWithTheirStatusAndRestoreTheModes) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    const PtyRun run = runOnPty(
        "xterm-256color", kFullSize,
        [](TtyTerminal& terminal) {
          try {
            terminal.waitKey();
          } catch (const SessionEnded& e) {
            return "ended " + std::to_string(e.status());
          }
          return std::string("a key");
        },
        [sig](int, pid_t child) { ::kill(child, sig); });
    EXPECT_EQ(run.result, "ended " + std::to_string(128 + sig)) << sig;
  }
}

TEST(TtyTerminalTest, TheSleepEndsEarlyOnASignal) {
  const PtyRun run = runOnPty(
      "xterm-256color", kFullSize,
      [](TtyTerminal& terminal) {
        terminal.sleepFor(std::chrono::hours(1));
        return std::string("slept");
      },
      [](int, pid_t child) { ::kill(child, SIGTERM); });
  EXPECT_EQ(run.result, "ended 143");
}

TEST(TtyTerminalTest, AHangUpEndsTheSessionInsteadOfLooping) {
  const PtyRun run = runOnPty(
      "xterm-256color", kFullSize,
      [](TtyTerminal& terminal) {
        terminal.waitKey();
        return std::string("a key");
      },
      [](int& master, pid_t) {
        ::close(master);
        master = -1;
      },
      true);  // SIGHUP ignored: only the hang-up itself can end the wait
  EXPECT_EQ(run.result, "ended 1");
}

TEST(TtyTerminalTest, ASmallTerminalShowsTheNoticeAndTakesNoKeysUntilResized) {
  const PtyRun run = runOnPty(
      "xterm-256color", winsize{20, 70, 0, 0},
      [](TtyTerminal& terminal) {
        Screen screen;
        screen.print("HELLO");
        terminal.present(screen);
        return describe(terminal.waitKey());
      },
      [](int master, pid_t child) {
        // The key was typed ahead. A device that took keys while too small would take it at
        // once, end before the resize and never show the screen; this one goes to sleep with
        // the key still in the tty.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!sleepsInPpoll(child) && Clock::now() < deadline && ::kill(child, 0) == 0) {
          ::usleep(1000);
        }
        const winsize size{25, 80, 0, 0};
        ::ioctl(master, TIOCSWINSZ, &size);
      },
      false, "k");
  EXPECT_EQ(run.result, "'k'");
  const auto notice =
      run.shown.find("Quillorant needs a terminal of 80 x 25; this one is 70 x 20.");
  const auto hello = run.shown.find("HELLO");
  ASSERT_NE(notice, std::string::npos);
  ASSERT_NE(hello, std::string::npos);
  EXPECT_LT(notice, hello);
}

// The writes a device makes to its terminal from opening to a hand-over, with one present of a
// screen in between: a program's start.
std::vector<std::string> writesOfAStart(bool handedOver, winsize size) {
  int master = -1;
  int slave = -1;
  EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  // The terminal's output is read meanwhile, so no write waits for room: by a process of its own,
  // since a fork beside a running thread may copy a lock that thread holds (the allocator's).
  const pid_t drain = ::fork();
  if (drain == 0) {
    ::close(slave);
    char buffer[4096];
    while (::read(master, buffer, sizeof buffer) > 0) {
    }
    ::_exit(0);
  }
  ::close(master);
  const test::TracedRun run = test::traceWrites(
      STDOUT_FILENO,
      [&] {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, STDIN_FILENO);
        ::dup2(slave, STDOUT_FILENO);
        ::close(slave);
        ::setenv("TERM", "xterm-256color", 1);
      },
      [handedOver] {
        try {
          auto terminal = TtyTerminal::open(handedOver);
          Screen screen;
          screen.setColours(15, 1);
          screen.clear();
          screen.move(25, 70);
          screen.write("LAST CELLS");
          terminal->present(screen);
          terminal->leave(Leave::KeepPicture);
        } catch (const std::exception&) {
          return 1;
        }
        return 0;
      });
  ::close(slave);
  ::waitpid(drain, nullptr, 0);
  EXPECT_EQ(run.problem, "");
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
  return run.writes;
}

// A program started by another of the system finds the alternate screen showing that program's
// picture: switching to it again would clear it (a blank frame). Its set-up and its whole screen
// go out in one write, so nothing shows half painted.
TEST(TtyTerminalTest, AStartSendsItsSetUpAndScreenInOneWriteAndSwitchesScreensOnlyFirst) {
  for (const bool handedOver : {false, true}) {
    for (const winsize size : {kFullSize, winsize{40, 120, 0, 0}}) {
      const std::vector<std::string> writes = writesOfAStart(handedOver, size);
      const std::string where = std::string(handedOver ? "handed over" : "first start") + ", " +
                                std::to_string(size.ws_col) + " x " + std::to_string(size.ws_row);
      ASSERT_EQ(writes.size(), 2u) << where;  // the set-up with the screen; the hand-over
      const std::string& first = writes[0];
      EXPECT_EQ(first.find("\x1b[?1049h") == 0, !handedOver) << where;
      EXPECT_EQ(first.find("\x1b[?1049h", 1), std::string::npos) << where;
      EXPECT_NE(first.find("\x1b[?7l"), std::string::npos) << where;
      EXPECT_NE(first.find("LAST CELLS"), std::string::npos) << where;
      // A window of exactly 80 x 25 is erased whole inside that write; a larger one never is.
      EXPECT_EQ(first.find("\x1b[2J") != std::string::npos, size.ws_col == 80) << where;
      EXPECT_EQ(writes[1].find("\x1b[?1049"), std::string::npos) << where;
    }
  }
}

TEST(TtyTerminalTest, TheCharacterSetComesFromTheFirstLocaleVariableSet) {
  const struct {
    const char* all;
    const char* ctype;
    const char* lang;
    bool utf8;
  } cases[] = {
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, "en_GB.utf8", true},
      {nullptr, nullptr, "de_DE.UTF-8@euro", true},
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, "POSIX", false},
      {nullptr, nullptr, "en_US.ISO-8859-1", false},
      {nullptr, nullptr, nullptr, false},
      {"", "", "C.UTF-8", true},
      {"C", nullptr, "C.UTF-8", false},
      {nullptr, "C.UTF-8", "C", true},
      {"C.UTF-8", "C", "C", true},
      {nullptr, nullptr, "C.UTF-16", false},
  };
  const pid_t child = ::fork();  // the environment changes in a child only
  if (child == 0) {
    int wrong = 0;
    for (const auto& c : cases) {
      const char* values[] = {c.all, c.ctype, c.lang};
      const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
      for (int i = 0; i < 3; ++i) {
        if (values[i]) {
          ::setenv(names[i], values[i], 1);
        } else {
          ::unsetenv(names[i]);
        }
      }
      if (localeIsUtf8() != c.utf8) wrong = 1 + static_cast<int>(&c - cases);
    }
    ::_exit(wrong);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the case that came out wrong, counted from 1";
}

TEST(TtyTerminalTest, RefusesToStartWithoutAUsableTerm) {
  const struct {
    const char* term;
    const char* message;
  } cases[] = {{nullptr, "fault Quillorant needs a terminal (TERM is not set)"},
               {"", "fault Quillorant needs a terminal (TERM is not set)"},
               {"dumb", "fault Quillorant needs a terminal (TERM is \"dumb\")"}};
  for (const auto& c : cases) {
    const PtyRun run = runOnPty(
        c.term, kFullSize, [](TtyTerminal&) { return std::string("opened"); }, [](int, pid_t) {});
    EXPECT_EQ(run.result, c.message) << (c.term ? c.term : "(unset)");
  }
}

TEST(TtyTerminalTest, AnUnknownTermGetsEightColoursAndNoErase) {
  const PtyRun run = runOnPty(
      "no-such-terminal-type", kFullSize,
      [](TtyTerminal& terminal) {
        const Capabilities& caps = terminal.capabilities();
        return std::to_string(caps.colours) + (caps.bce ? " bce" : " no bce");
      },
      [](int, pid_t) {});
  EXPECT_EQ(run.result, "8 no bce");
}

TEST(TtyTerminalTest, RefusesStandardInputThatIsNotATerminal) {
  // The test runner's own standard input may be a terminal; give it one that is not.
  const pid_t child = ::fork();
  if (child == 0) {
    int none[2];
    if (::pipe(none) != 0) ::_exit(2);
    ::dup2(none[0], STDIN_FILENO);
    try {
      TtyTerminal::open();
    } catch (const Fault& f) {
      ::_exit(std::string(f.what()).find("needs a terminal") != std::string::npos ? 0 : 3);
    }
    ::_exit(4);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quill
