// The device's waits on a terminal that is not there for it: output stopped (a frozen link), the
// program stopped and continued (SIGSTOP, SIGTSTP, SIGCONT), and continued in the background.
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
#include <functional>
#include <string>
#include <thread>

#include "pty_run.h"
#include "signal_soon.h"
#include "tty_output.h"
#include "tty_terminal.h"

namespace quill {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::PtyRun;
using test::runOnPty;
using test::sleepsInPpoll;
using test::writeText;

constexpr winsize kFullSize{25, 80, 0, 0};

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Polls `ready` every millisecond for up to 5 s.
bool pollUntil(const std::function<bool()>& ready) {
  const auto deadline = Clock::now() + 5s;
  while (!ready()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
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

}  // namespace
}  // namespace quill
