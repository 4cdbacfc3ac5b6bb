// PtySession: forkpty, a quiet-gap reader of the master side, and the /proc figures of the child.
#include "pty_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace bench {

// Runs a program on a pseudo-terminal and notes when its output arrives. The constructor forks:
// the child gets the terminal side, and the parent keeps the master, from which readBurst collects
// output and into which type sends keys. The destructor ends and reaps the child before it closes
// the master. The free functions read running totals for a process from /proc, so the cost of an
// interval is the difference of two calls, made while the process exists and checked for -1 first.
PtySession::PtySession(const std::vector<std::string>& argv, const std::string& term,
                       const std::string& folder, const std::string& lang) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  // Everything the child needs is made before the fork, so the child only calls exec.
  auto inherited = [](const char* name, const char* otherwise) {
    const char* value = std::getenv(name);
    return std::string(name) + "=" + (value != nullptr ? value : otherwise);
  };
  std::vector<std::string> envText = {"TERM=" + term, "LANG=" + lang,
                                      inherited("PATH", "/usr/bin:/bin"), inherited("HOME", "/")};
  std::vector<char*> env;
  for (std::string& e : envText) env.push_back(e.data());
  env.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  started_ = Clock::now();
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) {
    std::perror("forkpty");
    std::exit(2);
  }
  if (pid_ == 0) {
    // The child leaves with _exit, so that stdio buffers copied from the parent are not flushed a
    // second time. Status 126 means the folder could not be entered, 127 that exec failed.
    if (chdir(folder.c_str()) != 0) _exit(126);
    execve(argp[0], argp.data(), env.data());
    _exit(127);
  }
}

PtySession::~PtySession() {
  if (pid_ > 0) {
    // SIGTERM gives the program a chance to restore the terminal. With a silent child the 200
    // rounds of up to 10 ms last about two seconds, then SIGKILL follows.
    kill(pid_, SIGTERM);
    // Drain the master so a program writing its goodbye never blocks on a full pty.
    for (int i = 0; i < 200; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) {
        char buf[4096];
        // Once the terminal side is closed, poll returns at once and read fails; the short sleep
        // keeps the rounds from running out before the child can be reaped.
        if (read(master_, buf, sizeof buf) <= 0) usleep(1000);
      }
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (master_ >= 0) close(master_);
}

Burst PtySession::readBurst(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
  Burst burst;
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    const Clock::time_point now = Clock::now();
    // `limit` applies only until the first byte. With quiet 50 ms and limit 1000 ms, output from
    // 300 to 320 ms returns at about 370 ms; a program that never pauses for `quiet` keeps the
    // loop going past `limit`.
    Clock::time_point until = burst.bytes.empty() ? deadline : burst.lastByte + quiet;
    if (now >= until) return burst;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    pollfd p{master_, POLLIN, 0};
    // The cast above rounds down, so 0.4 ms left would become a poll of 0 and a busy loop; the
    // extra 1 prevents that.
    const int n = poll(&p, 1, static_cast<int>(wait) + 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    char buf[65536];
    const ssize_t got = read(master_, buf, sizeof buf);
    if (got <= 0) return burst;  // the program ended (EIO on the master)
    burst.lastByte = Clock::now();
    burst.bytes.append(buf, static_cast<size_t>(got));
    // Ends are cumulative: reads of 100 and then 40 bytes are stored as 100 and 140.
    burst.reads.emplace_back(burst.bytes.size(), burst.lastByte);
  }
}

// A short write goes on with the rest and an interrupted one is retried; on any other failure the
// remaining bytes are dropped without a report.
void PtySession::type(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

long long cpuNanoseconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = -1;
  if (!(in >> ns)) return -1;
  return ns;
}

long long cpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may hold blanks; the fields after it start behind the last ')'.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  // Skips the ')' and the blank after it: from "7 (a b) S 1" this leaves "S 1", so the first word
  // read is field 3.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long long utime = -1, stime = -1;
  // Fields 3 to 15 of stat: state is field 3, utime 14, stime 15.
  for (int i = 3; i <= 15 && (fields >> field); ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  // A text that ends early leaves a -1 in place, which is reported as a failure instead of a
  // partial sum.
  return utime < 0 || stime < 0 ? -1 : utime + stime;
}

long long contextSwitches(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  long long total = 0;
  bool any = false;
  while (std::getline(in, line)) {
    // rfind with position 0 matches only at the start of a line, so the first name does not also
    // match inside the "nonvoluntary" one.
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
        line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
      total += std::atoll(line.c_str() + line.find(':') + 1);
      any = true;
    }
  }
  // `any` tells a true count of 0 from a status file that could not be read.
  return any ? total : -1;
}

}  // namespace bench
