// The device's waits on a terminal that is not there for it: output stopped (a frozen link), the
// program stopped and continued (SIGSTOP, SIGTSTP, SIGCONT) as a job of a shell, and continued in
// the background.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

#include "base/ending_signal.h"
#include "env_settings.h"
#include "launch/handover.h"
#include "launch/program.h"
#include "next.h"
#include "polling.h"
#include "pty_run.h"
#include "signal_soon.h"
#include "temp_dir.h"
#include "terminal/tty_output.h"
#include "terminal/tty_signals.h"
#include "terminal/tty_terminal.h"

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

// The child's word that it has taken its key, on a pipe: the tty's count of unread bytes lags
// behind a write to the master, so it cannot tell a key taken from one not yet arrived.
class KeyTaken {
 public:
  KeyTaken() {
    if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~KeyTaken() {
    for (int fd : fds_) {
      if (fd >= 0) ::close(fd);
    }
  }
  KeyTaken(const KeyTaken&) = delete;
  KeyTaken& operator=(const KeyTaken&) = delete;
  // In the child.
  void tell() { (void)!::write(fds_[1], "k", 1); }
  // In the parent: blocks until the child has told, or has ended without telling.
  bool heard() {
    ::close(fds_[1]);
    fds_[1] = -1;
    char c = 0;
    ssize_t n = -1;
    while ((n = ::read(fds_[0], &c, 1)) < 0 && errno == EINTR) {
    }
    return n == 1;
  }

 private:
  int fds_[2];
};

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
  EXPECT_EQ(test::drainNow(master), "yz");
  ::close(slave);
  ::close(master);
}

// The flags of a process's descriptor as /proc shows them (octal), or -1.
long descriptorFlags(pid_t pid, int fd) {
  std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
  std::string key;
  std::string value;
  while (info >> key >> value) {
    if (key == "flags:") return std::stol(value, nullptr, 8);
  }
  return -1;
}

// The shell's terminal is one open file description shared by every process on it: a program
// killed inside a write that had made it non-blocking would leave the shell reading a terminal
// that returns EAGAIN. The device writes through a descriptor of its own, so the shared one is
// never changed, even while a write waits for a stopped terminal.
TEST(TtyOutputTest, WritesLeaveTheSharedDescriptionAloneEvenWhenKilledInAWrite) {
  long flagsInTheWrite = -1;
  KeyTaken keyTaken;
  const PtyRun run = runOnPty(
      "xterm-256color", kFullSize,
      [&](TtyTerminal& terminal) {
        terminal.waitKey();
        keyTaken.tell();
        for (char c = 'A';; c = c == 'Z' ? 'A' : static_cast<char>(c + 1)) {
          terminal.present(screenWith(std::string(2000, c)));
        }
        return std::string("written");
      },
      [&](int master, pid_t child) {
        SlaveSide slave(master);
        ASSERT_EQ(::tcflow(slave.fd, TCOOFF), 0);
        writeText(master, "k");
        // Once the key is taken, the presents fill the stopped terminal and wait for room.
        ASSERT_TRUE(keyTaken.heard());
        ASSERT_TRUE(pollUntil([&] { return sleepsInPpoll(child); }));
        flagsInTheWrite = descriptorFlags(child, STDOUT_FILENO);
        ::kill(child, SIGKILL);
        ::tcflow(slave.fd, TCOON);
      });
  ASSERT_GE(flagsInTheWrite, 0);
  EXPECT_EQ(flagsInTheWrite & O_NONBLOCK, 0) << "the shell's description, mid-write";
}

TEST(TtyTerminalTest, ASignalEndsAPresentToAStoppedTerminalAndTheModesComeBackAtOnce) {
  long long signalledAt = 0;
  KeyTaken keyTaken;
  const PtyRun run = runOnPty(
      "xterm-256color", kFullSize,
      [&](TtyTerminal& terminal) {
        terminal.waitKey();  // the key comes once the output is stopped
        keyTaken.tell();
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
        // Once the key is taken, the presents fill the stopped terminal and wait for room.
        ASSERT_TRUE(keyTaken.heard());
        ASSERT_TRUE(pollUntil([&] { return sleepsInPpoll(child); }));
        signalledAt =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
                .count();
        ::kill(child, SIGTERM);
        // Output comes back only once the child has ended its session, so that cannot wait on it.
        pollUntil([&] { return !test::alive(child); });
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
        test::drainNow(master);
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
        test::drainNow(master);
        ASSERT_EQ(::kill(child, SIGCONT), 0);
        rawAgain = pollUntil([&] { return slave.raw(); });
        ASSERT_TRUE(pollUntil([&] {
          repainted += test::drainNow(master);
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
  test::drainNow(master);
  ASSERT_EQ(::kill(job, SIGTSTP), 0);
  ASSERT_TRUE(pollUntil([&] { return stateOf(job) == 'T'; }));
  EXPECT_TRUE(cooked(master)) << "the modes as the program found them";
  EXPECT_NE(test::drainNow(master).find("\x1b[?1049l"), std::string::npos)
      << "the shell's screen back";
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
          repainted += test::drainNow(master);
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
        writeText(master, "x\n");  // a whole line, as the shell's cooked modes take it
        // The job looks every little while whether it is in front: twice, with the line there.
        const long looked = test::wakeUps(job);
        ASSERT_TRUE(pollUntil([&] { return test::wakeUps(job) >= looked + 2; }));
        meanwhile = test::drainNow(master);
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

// A folder with the program QXCON that a hand-over finds: a link to a program that writes the
// signal masks it starts with (from /proc) to a file and ends.
class NextProgram {
 public:
  NextProgram() { std::filesystem::create_symlink(QUILL_SIGNAL_MASKS, dir_.path() / "QXCON"); }
  std::string folder() const { return dir_.path().string(); }
  // The menu shown, then a hand-over from QX2 to this QXCON, `beforeExec` run after its last
  // look; "status N" where it returns N instead.
  std::string handOverFrom(TtyTerminal& terminal, std::function<void()> beforeExec = {}) const {
    terminal.present(screenWith("MENU"));
    HandOverSeams seams;
    seams.folder = folder();
    seams.beforeExec = std::move(beforeExec);
    return "status " + std::to_string(handOver("QX2", Next::handOver("QXCON"), terminal, seams));
  }
  std::filesystem::path ran() const { return dir_.path() / "ran"; }
  // The mask of the /proc line `name` ("SigBlk"), or -1 when the program never ran.
  long long mask(const std::string& name) const {
    std::ifstream in(ran());
    std::string key;
    std::string value;
    while (in >> key >> value) {
      if (key == name + ":") return std::stoll(value, nullptr, 16);
    }
    return -1;
  }

 private:
  test::ScratchDir dir_;
  test::EnvSettings masksFile_{"SIGNAL_MASKS_FILE", ran().c_str()};
};

long long bitOf(int sig) { return 1LL << (sig - 1); }

// A signal that comes in the last instant before the exec (here: from the hook between the
// program search and the exec, pending behind the block, or recorded) is not lost to the exec:
// the program ends with 128 + the signal, the terminal put back, and nothing is started.
TEST(HandOverSignalTest, ASignalJustBeforeTheExecEndsTheProgramInstead) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (const bool pending : {true, false}) {
      NextProgram next;
      const PtyRun run = runOnPty(
          "xterm-256color", kFullSize,
          [&](TtyTerminal& terminal) {
            return next.handOverFrom(terminal, [&] {
              if (pending) {
                ::kill(::getpid(), sig);
              } else {
                recordEndingSignal(sig);
              }
            });
          },
          [](int, pid_t) {});
      const std::string where = std::to_string(sig) + (pending ? " pending" : " recorded");
      EXPECT_EQ(run.result, "status " + std::to_string(128 + sig)) << where;
      EXPECT_EQ(next.mask("SigBlk"), -1) << where << ": nothing started";
      EXPECT_NE(run.shown.rfind("\x1b[?1049l"), std::string::npos) << where;
    }
  }
}

// A hand-over with no signal: the next program starts with the held signals still blocked (it
// lets them in once its handlers are there) and nothing pending.
TEST(HandOverSignalTest, TheNextProgramStartsWithTheSignalsHeldAndNonePending) {
  NextProgram next;
  runOnPty(
      "xterm-256color", kFullSize,
      [&](TtyTerminal& terminal) { return next.handOverFrom(terminal); },
      [&](int, pid_t) { pollUntil([&] { return next.mask("ShdPnd") >= 0; }); });
  ASSERT_TRUE(pollUntil([&] { return next.mask("ShdPnd") >= 0; }));
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGTSTP}) {
    EXPECT_NE(next.mask("SigBlk") & bitOf(sig), 0) << sig;
  }
  EXPECT_EQ(next.mask("SigPnd") | next.mask("ShdPnd"), 0);
}

// In the program before: what a hand-over does after its last look (the held signals blocked,
// the mark left, the picture kept), then `sig`, which waits, pending, for QX2 started in its place.
[[noreturn]] void execQx2WithPending(TtyTerminal& terminal, int sig) {
  const sigset_t held = handOverSignalSet();
  ::sigprocmask(SIG_BLOCK, &held, nullptr);
  leaveHandOverMark();
  terminal.leave(Leave::KeepPicture);
  ::kill(::getpid(), sig);
  ::execl(QUILL_QX2, "QX2", static_cast<char*>(nullptr));
  ::_exit(127);
}

// A signal that comes after the last look before the exec waits, pending, for the program
// started: that one lets it in before anything that could wait and ends at its first wait with
// 128 + the signal, the picture handed to it left and the modes back.
TEST(HandOverSignalTest, ASignalPendingAcrossTheExecEndsTheNextProgramWithTheTerminalPutBack) {
  int master = -1;
  int slave = -1;
  winsize size = kFullSize;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(master);
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    ::close(slave);
    ::setenv("TERM", "xterm-256color", 1);
    try {
      auto terminal = TtyTerminal::open();
      terminal->present(screenWith("BEFORE"));
      execQx2WithPending(*terminal, SIGTERM);
    } catch (...) {
    }
    ::_exit(127);
  }
  ::close(slave);
  std::string shown;
  ASSERT_TRUE(pollUntil([&] {
    shown += test::drainNow(master);
    return !test::alive(child);
  }));
  shown += test::drainNow(master);
  const bool rawLeft = SlaveSide(master).raw();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(master);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  const auto before = shown.find("BEFORE");
  ASSERT_NE(before, std::string::npos) << testing::PrintToString(shown);
  EXPECT_NE(shown.find("\x1b[?1049l", before), std::string::npos) << testing::PrintToString(shown);
  EXPECT_FALSE(rawLeft);
}

// A SIGTSTP pending across the exec stops the program started at its first wait as a stop at a
// key wait does, the picture handed to it left and the modes back; on fg it paints its screen.
TEST(HandOverSignalTest, ASigtstpPendingAcrossTheExecStopsTheNextProgramAsAtAKeyWait) {
  std::string shown;
  const std::string result = runAsJob(
      [](TtyTerminal& terminal) -> std::string {
        terminal.present(screenWith("BEFORE"));
        execQx2WithPending(terminal, SIGTSTP);
      },
      [&](int master, pid_t job, const std::function<void(bool)>& front) {
        ASSERT_TRUE(pollUntil([&] { return stateOf(job) == 'T'; }));
        EXPECT_TRUE(cooked(master)) << "the modes as the program before found them";
        const std::string stopped = test::drainNow(master);
        const auto before = stopped.find("BEFORE");
        ASSERT_NE(before, std::string::npos) << testing::PrintToString(stopped);
        EXPECT_NE(stopped.find("\x1b[?1049l", before), std::string::npos) << "the shell's screen";
        front(false);
        front(true);
        ASSERT_EQ(::kill(job, SIGCONT), 0);
        EXPECT_TRUE(pollUntil([&] {
          shown += test::drainNow(master);
          return shown.find("Quillorant 2.1") != std::string::npos;
        })) << testing::PrintToString(shown);
        ASSERT_EQ(::kill(job, SIGTERM), 0);
      });
  EXPECT_EQ(result, "") << "QX2 ran in place of the program before";
}

// A SIGTSTP at the hand-over stops the program there as a stop at a key wait does: the modes
// and the shell's screen back first. On fg it takes the terminal back, repaints, and hands over
// with the stop spent, so the next program does not stop at its start.
TEST(HandOverSignalTest, ASigtstpAtTheHandOverStopsAsAtAKeyWaitAndTheHandOverGoesOn) {
  NextProgram next;
  std::string repainted;
  const std::string result = runAsJob(
      [&](TtyTerminal& terminal) {
        return next.handOverFrom(terminal, [] { ::kill(::getpid(), SIGTSTP); });
      },
      [&](int master, pid_t job, const std::function<void(bool)>& front) {
        ASSERT_TRUE(pollUntil([&] { return stateOf(job) == 'T'; }));
        EXPECT_TRUE(cooked(master)) << "the modes as the program found them";
        EXPECT_NE(test::drainNow(master).find("\x1b[?1049l"), std::string::npos)
            << "the shell's screen";
        EXPECT_EQ(next.mask("SigBlk"), -1) << "nothing started while stopped";
        front(false);
        front(true);
        ASSERT_EQ(::kill(job, SIGCONT), 0);
        ASSERT_TRUE(pollUntil([&] {
          repainted += test::drainNow(master);
          return next.mask("ShdPnd") >= 0;
        }));
        repainted += test::drainNow(master);
      });
  EXPECT_EQ(result, "") << "the program was started in place of this one";
  EXPECT_NE(repainted.find("MENU"), std::string::npos) << "painted again on fg";
  EXPECT_EQ((next.mask("SigPnd") | next.mask("ShdPnd")) & bitOf(SIGTSTP), 0)
      << "the stop spent before the exec";
}

}  // namespace
}  // namespace quill
