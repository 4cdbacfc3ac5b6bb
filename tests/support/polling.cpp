// Polling for what another process does.
#include "polling.h"

#include <sys/syscall.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "temp_dir.h"

namespace quill::test {

// Polls a condition, and tells another process's state from the text of its /proc files. Those
// read through readFile() come back as "<missing>" when they cannot be opened, which the parsing
// then turns into false, None or -1. Each call reads afresh and keeps nothing, so an answer may be
// out of date as soon as it is returned.
bool pollUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool alive(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name stands in parentheses and may itself hold ')', so the last one counts: in "7
  // (a) b) S 1" the state letter S is two places after it.
  const auto paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

PollWait pollWaitOf(pid_t pid) {
  // The call's number and its arguments; ppoll's third is the time-out's address.
  std::istringstream call(readFile("/proc/" + std::to_string(pid) + "/syscall"));
  long number = -1;
  std::string fds;
  std::string count;
  std::string timeout;
  if (!(call >> number >> fds >> count >> timeout) || number != SYS_ppoll) return PollWait::None;
  return timeout == "0x0" ? PollWait::Untimed : PollWait::Timed;
}

long wakeUps(pid_t pid) {
  const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
  // The leading newline keeps this from matching inside "nonvoluntary_ctxt_switches:".
  const std::string name = "\nvoluntary_ctxt_switches:";
  const std::size_t at = status.find(name);
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + name.size());
}

}  // namespace quill::test
