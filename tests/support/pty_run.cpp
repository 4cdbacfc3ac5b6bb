// The pseudo-terminal run of the device tests: a child on a fresh pty, driven from its other end.
#include "pty_run.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace quill::test {

// Runs a test body in a forked child on a fresh pty while the parent works the master end. Two
// pipes join them: a byte on `ready` lets the parent start `drive`, and `report` carries the
// result text. The parent reads the report to its end, then reaps the child, and only then drains
// what the child left in the pty.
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

std::string drainNow(int master) {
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

void writeText(int fd, const std::string& text) {
  // ASSERT_EQ returns from this function alone, so the caller goes on after a failure. A short
  // write is not continued but fails too.
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

void tellParent(int fd, const void* data, std::size_t size) {
  // _exit() skips the exit handlers and the unflushed streams that fork() copied from the test
  // process.
  if (::write(fd, data, size) != static_cast<ssize_t>(size)) ::_exit(1);
}

void tellParent(int fd, const std::string& text) { tellParent(fd, text.data(), text.size()); }

PtyRun runOnPty(const char* term, winsize size,
                const std::function<std::string(TtyTerminal&)>& body,
                const std::function<void(int& master, pid_t child)>& drive, bool ignoreHangUpSignal,
                const std::string& typedAhead) {
  int master = -1;
  int slave = -1;
  EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  if (!typedAhead.empty()) writeText(master, typedAhead);
  int report[2];
  int ready[2];
  EXPECT_EQ(::pipe(report), 0);
  EXPECT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  // setsid() comes before TIOCSCTTY because only a session leader without a controlling terminal
  // can take the pty as its own.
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
      tellParent(ready[1], "R");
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
    // Sent a second time for the case where open() threw before the first byte: the parent still
    // gets one and runs `drive`. After a normal run this byte stays unread.
    tellParent(ready[1], "R");
    tellParent(report[1], result);
    ::_exit(0);
  }
  ::close(slave);
  ::close(report[1]);
  ::close(ready[1]);
  // The parent has closed its own write ends, so this read returns 0 rather than blocking when the
  // child ends without a byte; `drive` is then skipped.
  char byte;
  if (::read(ready[0], &byte, 1) == 1) drive(master, child);
  PtyRun run;
  run.result = readAll(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // What the child wrote is small and waits in the pty until read here.
  if (master >= 0) {
    // `drive` takes `master` by reference, so it can close that end itself and leave a negative
    // number here.
    run.shown = drainNow(master);
    ::close(master);
  }
  ::close(report[0]);
  ::close(ready[0]);
  return run;
}

bool sleepsInPpoll(pid_t pid) {
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  // For a process on the CPU the file holds the word "running", so no number is read and the
  // answer is false.
  return static_cast<bool>(syscall >> number) && number == SYS_ppoll;
}

}  // namespace quill::test
