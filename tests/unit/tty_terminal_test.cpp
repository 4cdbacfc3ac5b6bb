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
#include <thread>

#include "fault.h"
#include "write_trace.h"

namespace quill {
namespace {

using Clock = std::chrono::steady_clock;

long long nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

std::string readAll(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return out;
    }
  }
}

void writeText(int fd, const std::string& text) {
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

struct PtyRun {
  std::string result;  // what the child reported
  std::string shown;   // what the child wrote to the terminal
};

// Runs `body` in a child whose standard input and output are a fresh pseudo-terminal of the
// given size and whose TERM is `term`. The child opens the TtyTerminal, tells the parent, then
// runs `body` and reports its text (or "ended N" / "fault MESSAGE"); `drive` meanwhile works the
// terminal's other end. A null `term` leaves TERM unset.
PtyRun runOnPty(const char* term, winsize size,
                const std::function<std::string(TtyTerminal&)>& body,
                const std::function<void(int& master, pid_t child)>& drive,
                bool ignoreHangUpSignal = false, const std::string& typedAhead = "") {
  int master = -1;
  int slave = -1;
  EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  if (!typedAhead.empty()) writeText(master, typedAhead);
  int report[2];
  int ready[2];
  EXPECT_EQ(::pipe(report), 0);
  EXPECT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(master);
    ::close(report[0]);
    ::close(ready[0]);
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    ::close(slave);
    if (term) {
      ::setenv("TERM", term, 1);
    } else {
      ::unsetenv("TERM");
    }
    if (ignoreHangUpSignal) ::signal(SIGHUP, SIG_IGN);
    std::string result;
    try {
      termios before{};
      ::tcgetattr(STDIN_FILENO, &before);
      auto terminal = TtyTerminal::open();
      ::write(ready[1], "R", 1);
      result = body(*terminal);
      terminal->leave(Leave::Restore);
      termios after{};
      ::tcgetattr(STDIN_FILENO, &after);
      if (before.c_lflag != after.c_lflag || before.c_iflag != after.c_iflag) {
        result += " (modes not restored)";
      }
    } catch (const SessionEnded& e) {
      result = "ended " + std::to_string(e.status());
    } catch (const std::exception& e) {
      result = std::string("fault ") + e.what();
    }
    ::write(ready[1], "R", 1);
    ::write(report[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(slave);
  ::close(report[1]);
  ::close(ready[1]);
  char byte;
  if (::read(ready[0], &byte, 1) == 1) drive(master, child);
  PtyRun run;
  run.result = readAll(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // What the child wrote is small and waits in the pty until read here.
  if (master >= 0) {
    char buffer[4096];
    pollfd pfd{master, POLLIN, 0};
    while (::poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN)) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      run.shown.append(buffer, static_cast<std::size_t>(n));
    }
  }
  if (master >= 0) ::close(master);
  ::close(report[0]);
  ::close(ready[0]);
  return run;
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

// Whether the process sleeps in ppoll, the device's one wait; false once it has ended.
bool sleepsInPpoll(pid_t pid) {
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  return static_cast<bool>(syscall >> number) && number == SYS_ppoll;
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
  // The terminal's output is read meanwhile, so no write waits for room.
  std::thread drain([master] {
    char buffer[4096];
    while (::read(master, buffer, sizeof buffer) > 0) {
    }
  });
  const test::TracedRun run = test::traceWrites(
      STDOUT_FILENO,
      [&] {
        ::close(master);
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
  ::close(master);
  drain.join();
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
