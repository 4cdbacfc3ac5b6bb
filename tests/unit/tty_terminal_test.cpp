// The real device on a pseudo-terminal: keys typed ahead stay in the tty, arrows against a lone
// ESC, signals and a hang-up end the session, the size notice, the writes of a start after a
// hand-over, and the refusal without a terminal.
#include "terminal/tty_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "base/fault.h"
#include "env_settings.h"
#include "polling.h"
#include "pty_run.h"
#include "temp_dir.h"
#include "terminal_model.h"
#include "write_trace.h"

namespace quill {
namespace {

using test::PtyRun;
using test::runOnPty;
using test::sleepsInPpoll;
using test::writeText;

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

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

// Keys typed while the notice is up act on nothing the user can see: each is dropped with the bell
// (the key typed ahead too), and once the window has grown the screen comes back and keys count.
TEST(TtyTerminalTest, ASmallTerminalShowsTheNoticeAndDropsKeysWithTheBellUntilResized) {
  std::string shownBefore;
  const PtyRun run = runOnPty(
      "xterm-256color", winsize{20, 70, 0, 0},
      [](TtyTerminal& terminal) {
        Screen screen;
        screen.print("HELLO");
        terminal.present(screen);
        return describe(terminal.waitKey());
      },
      [&](int master, pid_t child) {
        const std::string notice = "Quillorant needs a terminal of 80 x 25; this one is 70 x 20.";
        ASSERT_TRUE(test::pollUntil([&] {
          shownBefore += test::drainNow(master);
          const auto at = shownBefore.find(notice);
          return at != std::string::npos && shownBefore.find('\a', at) != std::string::npos &&
                 sleepsInPpoll(child);
        })) << shownBefore;
        writeText(master, "F");
        ASSERT_TRUE(test::pollUntil([&] {
          shownBefore += test::drainNow(master);
          return std::count(shownBefore.begin(), shownBefore.end(), '\a') == 2 &&
                 sleepsInPpoll(child);
        })) << shownBefore;
        const winsize size{25, 80, 0, 0};
        ::ioctl(master, TIOCSWINSZ, &size);
        ASSERT_TRUE(test::pollUntil([&] {
          shownBefore += test::drainNow(master);
          return shownBefore.find("HELLO") != std::string::npos;
        }));
        writeText(master, "m");
      },
      false, "k");
  EXPECT_EQ(run.result, "'m'") << "neither the key typed ahead nor the one typed meanwhile";
  const auto notice = shownBefore.find("Quillorant needs a terminal of 80 x 25");
  ASSERT_NE(notice, std::string::npos);
  EXPECT_LT(notice, shownBefore.find('\a'));
  EXPECT_LT(shownBefore.rfind('\a'), shownBefore.find("HELLO"));
}

// The writes a device makes to its terminal from opening to leaving as `how` says (a hand-over,
// or the end), with one present of a screen in between: a program's start.
std::vector<std::string> writesOfAStart(bool handedOver, winsize size,
                                        const char* term = "xterm-256color",
                                        Leave how = Leave::KeepPicture) {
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
        ::setenv("TERM", term, 1);
      },
      [handedOver, how] {
        try {
          auto terminal = TtyTerminal::open(handedOver);
          Screen screen;
          screen.setColours(15, 1);
          screen.clear();
          screen.move(25, 70);
          screen.write("LAST CELLS");
          terminal->present(screen);
          terminal->leave(how);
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
      // A window of exactly 80 x 25 is erased whole inside that write at a first start; a larger
      // one never is, nor one that shows the picture of the program before: its cells are painted
      // over it, so no frame shows the window erased.
      EXPECT_EQ(first.find("\x1b[2J") != std::string::npos, size.ws_col == 80 && !handedOver)
          << where;
      EXPECT_EQ(writes[1].find("\x1b[?1049"), std::string::npos) << where;
    }
  }
}

// The picture a hand-over left, painted over cell by cell, shows the screen whole.
TEST(TtyTerminalTest, TheFirstPaintAfterAHandOverCoversEveryCell) {
  const std::vector<std::string> writes = writesOfAStart(true, kFullSize);
  ASSERT_EQ(writes.size(), 2u);
  test::TerminalModel model(true, test::ModelCell{U'#', 3, 5});
  model.feed(writes[0]);
  EXPECT_TRUE(model.problems().empty());
  for (int r = 1; r <= Screen::kRows; ++r) {
    for (int c = 1; c <= Screen::kCols; ++c) {
      const test::ModelCell& cell = model.at(r, c);
      const bool last = r == 25 && c >= 70;
      ASSERT_EQ(cell.bg, 4) << r << "," << c;  // blue
      if (!last) {
        ASSERT_EQ(cell.ch, U' ') << r << "," << c;
      }
    }
  }
}

// Without `smcup` (vt100, the Linux console) there is no alternate screen: none is asked for, and
// at the end the picture, which is on the terminal's one screen, is cleared.
TEST(TtyTerminalTest, ATerminalWithoutAnAlternateScreenIsNeverSwitchedAndIsClearedAtTheEnd) {
  const std::vector<std::string> writes = writesOfAStart(false, kFullSize, "vt100", Leave::Restore);
  ASSERT_EQ(writes.size(), 2u);
  for (const std::string& write : writes) EXPECT_EQ(write.find("\x1b[?1049"), std::string::npos);
  EXPECT_NE(writes[1].find("\x1b[2J"), std::string::npos) << "the picture cleared";
  const std::vector<std::string> xterm =
      writesOfAStart(false, kFullSize, "xterm-256color", Leave::Restore);
  ASSERT_EQ(xterm.size(), 2u);
  EXPECT_EQ(xterm[0].find("\x1b[?1049h"), 0u);
  EXPECT_NE(xterm[1].find("\x1b[?1049l"), std::string::npos);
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

// An entry that would block its open or its read (a FIFO, a link to the terminal) in the first
// folder of the search: the program starts at once on the system's entry, and the ending
// signals end it as ever.
TEST(TtyTerminalTest, AnEntryThatWouldBlockNeitherHoldsTheStartNorTheSignals) {
  test::ScratchDir dir;
  fs::create_directories(dir.path() / "x");
  ASSERT_EQ(::mkfifo((dir.path() / "x" / "xterm-256color").c_str(), 0600), 0);
  fs::create_symlink("/dev/tty", dir.path() / "x" / "xterm");
  const test::EnvSettings terminfo("TERMINFO", dir.path().c_str());
  for (const char* term : {"xterm-256color", "xterm"}) {
    const PtyRun run = runOnPty(
        term, kFullSize,
        [](TtyTerminal& terminal) {
          const Capabilities& caps = terminal.capabilities();
          std::string found = std::to_string(caps.colours) + (caps.bce ? " bce" : " no bce");
          try {
            terminal.waitKey();
          } catch (const SessionEnded& e) {
            return found + ", ended " + std::to_string(e.status());
          }
          return found + ", a key";
        },
        [](int, pid_t child) {
          test::pollUntil([&] { return sleepsInPpoll(child); });
          ::kill(child, SIGTERM);
        });
    EXPECT_EQ(run.result, std::string(term) == "xterm" ? "8 bce, ended 143" : "256 bce, ended 143")
        << term;
  }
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
