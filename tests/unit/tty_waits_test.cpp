// The device's waits on a terminal that is not there for it: output stopped (a frozen link), the
// program stopped and continued (SIGSTOP, SIGTSTP, SIGCONT) as a job of a shell, and continued in
// the background.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "polling.h"
#include "pty_run.h"
#include "signal_soon.h"
#include "tty_output.h"
#include "tty_terminal.h"

namespace quill {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::pollUntil;
using test::PtyRun;
using test::runOnPty;
using test::sleepsInPpoll;
using test::tellParent;
using test::writeText;

constexpr winsize kFullSize{25, 80, 0, 0};

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The far end's view of the pty's modes, through its slave side.
struct SlaveSide {
  explicit SlaveSide(int master) : fd(::open(ptsname(master), O_RDWR | O_NOCTTY)) {}
  ~SlaveSide() { ::close(fd); }
  bool raw() const {
    termios modes{};
    return ::tcgetattr(fd, &modes) == 0 && !(modes.c_lflag & (ECHO | ICANON));
  }
  int fd;
};

// What has come out of the master so far, without waiting.
std::string drain(int master) {
  std::string out;
  char buffer[4096];
  pollfd pfd{master, POLLIN, 0};
  while (::poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN)) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// Waits until the child sleeps in its key wait.
void waitAsleep(pid_t child) {
  ASSERT_TRUE(pollUntil([&] { return sleepsInPpoll(child) || ::kill(child, 0) != 0; }));
}

Screen screenWith(std::string_view text) {
  Screen screen;
  screen.setColours(15, 1);
  screen.clear();
  screen.print(text);
  return screen;
}

TEST(TtyOutputTest, AStoppedTerminalStallsForTheBoundAndASignalEndsTheWaitAtOnce) {
  int master = -1;
  int slave = -1;
  winsize size = kFullSize;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  ASSERT_EQ(::tcflow(slave, TCOOFF), 0);
  TtyOutput output(slave);

  auto start = Clock::now();
  EXPECT_EQ(output.write("x", 300ms, false), TtyOutput::Result::Stalled);
  EXPECT_GE(msSince(start), 300);
  EXPECT_LT(msSince(start), 2000);

  {
    test::SignalSoon signal(100ms);
    start = Clock::now();
    EXPECT_EQ(output.write("x", 60s, true), TtyOutput::Result::Signalled);
    EXPECT_LT(msSince(start), 2000);
  }
  EXPECT_EQ(::fcntl(slave, F_GETFL) & O_NONBLOCK, 0) << "the shared description is left blocking";

  ASSERT_EQ(::tcflow(slave, TCOON), 0);
  EXPECT_EQ(output.write("yz", 300ms, false), TtyOutput::Result::Written);
  EXPECT_EQ(drain(master), "yz");
  ::close(slave);
  ::close(master);
}

TEST(TtyTerminalTest, ASignalEndsAPresentToAStoppedTerminalAndTheModesComeBackAtOnce) {
  long long signalledAt = 0;
  const PtyRun run = runOnPty(
      "xterm-256color", kFullSize,
      [](TtyTerminal& terminal) {
        terminal.waitKey();  // the key comes once the output is stopped
        std::string outcome = "presented";
        try {
          // Each screen differs in every cell, so each present writes the whole screen.
          for (char c = 'A';; c = c == 'Z' ? 'A' : static_cast<char>(c + 1)) {
            terminal.present(screenWith(std::string(2000, c)));
          }
        } catch (const SessionEnded& ended) {
          outcome = "ended " + std::to_string(ended.status());
        }
        const long long endedAt =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
                .count();
        const auto leaving = Clock::now();
        terminal.leave(Leave::Restore);
        return outcome + " " + std::to_string(endedAt) + " " + std::to_string(msSince(leaving));
      },
      [&](int master, pid_t child) {
        SlaveSide slave(master);
        ASSERT_EQ(::tcflow(slave.fd, TCOOFF), 0);
        writeText(master, "k");
        std::this_thread::sleep_for(300ms);  // the presents fill the tty and wait
        signalledAt =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
                .count();
        ::kill(child, SIGTERM);
        // Output comes back only once the child has ended its session, so that cannot wait on it.
        pollUntil([&] { return ::waitpid(child, nullptr, WNOHANG | WNOWAIT) != 0; });
        ::tcflow(slave.fd, TCOON);
      });
  // "ended 143 <when> <ms the leave took>", and no note that the modes were left changed.
  const auto first = run.result.find(' ', 6);
  const auto second = run.result.find(' ', first + 1);
  ASSERT_NE(second, std::string::npos) << run.result;
  EXPECT_EQ(run.result.substr(0, first), "ended 143");
  const long long endedAt = std::stoll(run.result.substr(first + 1, second - first - 1));
  EXPECT_LT(endedAt - signalledAt, 1000) << "the signal ends the wait for the terminal";
  const std::string rest = run.result.substr(second + 1);
  EXPECT_LT(std::stoll(rest), 2000) << "the last bytes wait a short time only";
  EXPECT_EQ(rest.find("modes not restored"), std::string::npos) << run.result;
}

TEST(TtyTerminalTest, AfterSigstopAndSigcontTheModesAreRawAgainAndTheScreenIsPaintedAnew) {
  bool rawAgain = false;
  std::string repainted;
  const PtyRun run = runOnPty(
      "xterm-256color", kFullSize,
      [](TtyTerminal& terminal) {
        terminal.present(screenWith("HELLO"));
        return describe(terminal.waitKey());
      },
      [&](int master, pid_t child) {
        ASSERT_NO_FATAL_FAILURE(waitAsleep(child));
        drain(master);
        ASSERT_EQ(::kill(child, SIGSTOP), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
        ASSERT_TRUE(WIFSTOPPED(status));
        // What a shell does meanwhile: its own modes, its own lines on the screen.
        SlaveSide slave(master);
        termios cooked{};
        ::tcgetattr(slave.fd, &cooked);
        cooked.c_lflag |= ECHO | ICANON;
        ::tcsetattr(slave.fd, TCSANOW, &cooked);
        ASSERT_EQ(::write(slave.fd, "[1]+  Stopped\r\n$ ", 17), 17);
        drain(master);
        ASSERT_EQ(::kill(child, SIGCONT), 0);
        rawAgain = pollUntil([&] { return slave.raw(); });
        ASSERT_TRUE(pollUntil([&] {
          repainted += drain(master);
          return repainted.find("HELLO") != std::string::npos;
        })) << repainted;
        writeText(master, "k");
      });
  EXPECT_EQ(run.result, "'k'");
  EXPECT_TRUE(rawAgain);
  EXPECT_NE(repainted.find("\x1b[?1049h"), std::string::npos) << "the alternate screen again";
  EXPECT_NE(repainted.find("\x1b[2J"), std::string::npos) << "the shell's lines cleared away";
}

// Runs `body` on the device in a job of its own on a fresh pty, as a shell runs one: a child is
// the session's leader and its shell, a grandchild (the job) its own process group, first in the
// terminal's foreground. `drive` gets the pty's master, the job's process id and a function that
// gives the terminal's foreground to the job (true) or takes it for the shell (false). Returns
// what `body` returned (or "ended N"), with " (modes not restored)" when they were not.
std::string runAsJob(const std::function<std::string(TtyTerminal&)>& body,
                     const std::function<void(int master, pid_t job,
                                              const std::function<void(bool)>& front)>& drive) {
  int master = -1;
  int slave = -1;
  winsize size = kFullSize;
  EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  int report[2];
  int ready[2];
  int orders[2];
  EXPECT_EQ(::pipe(report), 0);
  EXPECT_EQ(::pipe(ready), 0);
  EXPECT_EQ(::pipe(orders), 0);
  const pid_t shell = ::fork();
  if (shell == 0) {
    ::close(master);
    ::close(report[0]);
    ::close(ready[0]);
    ::close(orders[1]);
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::signal(SIGTTOU, SIG_IGN);  // a shell hands the terminal on from the background
    const pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      ::signal(SIGTTOU, SIG_DFL);
      while (::tcgetpgrp(slave) != ::getpgrp()) ::usleep(1000);
      ::dup2(slave, STDIN_FILENO);
      ::dup2(slave, STDOUT_FILENO);
      ::close(slave);
      ::setenv("TERM", "xterm-256color", 1);
      std::string result;
      termios before{};
      ::tcgetattr(STDIN_FILENO, &before);
      try {
        auto terminal = TtyTerminal::open();
        const pid_t self = ::getpid();
        tellParent(ready[1], &self, sizeof self);
        result = body(*terminal);
        terminal->leave(Leave::Restore);
      } catch (const SessionEnded& e) {
        result = "ended " + std::to_string(e.status());
      } catch (const std::exception& e) {
        result = std::string("fault ") + e.what();
      }
      termios after{};
      ::tcgetattr(STDIN_FILENO, &after);
      if (before.c_lflag != after.c_lflag || before.c_iflag != after.c_iflag) {
        result += " (modes not restored)";
      }
      tellParent(report[1], result);
      ::_exit(0);
    }
    ::setpgid(job, job);
    ::tcsetpgrp(slave, job);
    char order = 0;
    while (::read(orders[0], &order, 1) == 1) ::tcsetpgrp(slave, order == 'f' ? job : ::getpgrp());
    ::waitpid(job, nullptr, 0);
    ::_exit(0);
  }
  ::close(slave);
  ::close(report[1]);
  ::close(ready[1]);
  ::close(orders[0]);
  pid_t job = -1;
  if (::read(ready[0], &job, sizeof job) == sizeof job) {
    drive(master, job, [&](bool toJob) {
      const char order = toJob ? 'f' : 's';
      EXPECT_EQ(::write(orders[1], &order, 1), 1);
      // The order is taken once the shell waits for the next one.
      pollUntil([&] { return ::tcgetpgrp(master) == (toJob ? job : shell); });
    });
  }
  ::close(orders[1]);
  std::string result = test::readAll(report[0]);
  ::waitpid(shell, nullptr, 0);
  ::close(master);
  ::close(report[0]);
  ::close(ready[0]);
  return result;
}

// The job's state letter in /proc ('T' while stopped, 'S' while it sleeps).
char stateOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

bool cooked(int master) {
  SlaveSide slave(master);
  termios modes{};
  return ::tcgetattr(slave.fd, &modes) == 0 && (modes.c_lflag & ECHO) && (modes.c_lflag & ICANON);
}

// SIGTSTP from outside: the terminal back as found (modes, the shell's screen), then stopped.
void stopFromOutside(int master, pid_t job, const std::function<void(bool)>& front) {
  ASSERT_NO_FATAL_FAILURE(waitAsleep(job));
  drain(master);
  ASSERT_EQ(::kill(job, SIGTSTP), 0);
  ASSERT_TRUE(pollUntil([&] { return stateOf(job) == 'T'; }));
  EXPECT_TRUE(cooked(master)) << "the modes as the program found them";
  EXPECT_NE(drain(master).find("\x1b[?1049l"), std::string::npos) << "the shell's screen back";
  front(false);
}

TEST(TtyJobControlTest, SigtstpPutsTheTerminalBackThenStopsAndFgTakesItBackRepainted) {
  bool rawAgain = false;
  std::string repainted;
  const std::string result = runAsJob(
      [](TtyTerminal& terminal) {
        terminal.present(screenWith("HELLO"));
        return describe(terminal.waitKey());
      },
      [&](int master, pid_t job, const std::function<void(bool)>& front) {
        ASSERT_NO_FATAL_FAILURE(stopFromOutside(master, job, front));
        front(true);  // fg: the terminal to the job, then SIGCONT
        ASSERT_EQ(::kill(job, SIGCONT), 0);
        rawAgain = pollUntil([&] { return SlaveSide(master).raw(); });
        ASSERT_TRUE(pollUntil([&] {
          repainted += drain(master);
          return repainted.find("HELLO") != std::string::npos;
        })) << repainted;
        writeText(master, "k");
      });
  EXPECT_EQ(result, "'k'");
  EXPECT_TRUE(rawAgain);
  EXPECT_NE(repainted.find("\x1b[?1049h"), std::string::npos) << "the alternate screen again";
}

TEST(TtyJobControlTest, ContinuedInTheBackgroundItNeitherReadsNorWritesUntilInFront) {
  std::string meanwhile;
  bool stillCooked = false;
  int keyLeft = 0;
  const std::string result = runAsJob(
      [](TtyTerminal& terminal) {
        terminal.present(screenWith("HELLO"));
        const std::string key = describe(terminal.waitKey());
        termios modes{};
        ::tcgetattr(STDIN_FILENO, &modes);
        return key + ((modes.c_lflag & (ECHO | ICANON)) ? " in cooked modes" : " in raw modes");
      },
      [&](int master, pid_t job, const std::function<void(bool)>& front) {
        ASSERT_NO_FATAL_FAILURE(stopFromOutside(master, job, front));
        ASSERT_EQ(::kill(job, SIGCONT), 0);  // bg: continued, the terminal still the shell's
        ASSERT_TRUE(pollUntil([&] { return stateOf(job) == 'S' && sleepsInPpoll(job); }));
        writeText(master, "x\n");            // a whole line, as the shell's cooked modes take it
        std::this_thread::sleep_for(200ms);  // time in which a reading program would take it
        meanwhile = drain(master);
        stillCooked = cooked(master);
        SlaveSide slave(master);
        ::ioctl(slave.fd, FIONREAD, &keyLeft);
        front(true);  // fg of a job that runs: the terminal handed over, and no signal
      });
  EXPECT_EQ(meanwhile, "x\r\n") << "nothing written from the background but the tty's echo";
  EXPECT_TRUE(stillCooked) << "the shell's modes left alone";
  EXPECT_EQ(keyLeft, 2) << "the line left for whoever has the terminal";
  EXPECT_EQ(result, "'x' in raw modes") << "in front again, it takes the key";
}

}  // namespace
}  // namespace quill
