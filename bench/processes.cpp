// Whole processes started with posix_spawnp and timed.
#include "processes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

// Looks a program up on PATH, and runs a command as a child process with this process's
// environment, measuring its wall time and peak memory.
extern char** environ;

namespace bench {

bool onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "";
  std::size_t at = 0;
  // `<=` lets an empty PATH end the loop normally: one pass with `end` equal to `at`, which the
  // test below skips like any other empty entry.
  while (at <= dirs.size()) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(at, end - at) + "/" + name;
    if (end > at && ::access(candidate.c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

double runOnce(const std::vector<std::string>& command, const std::string& output, long* peakKb) {
  // The spawn call wants writable char pointers; they point into this copy, which must stay
  // unchanged until the child has started.
  std::vector<std::string> copy = command;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  struct rusage usage {};
  // wait4 is repeated when a signal interrupts it, and reports the usage of this child rather than
  // a maximum over earlier ones.
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  const auto took = std::chrono::steady_clock::now() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (peakKb != nullptr) *peakKb = usage.ru_maxrss;
  // Status 1 still counts as a run, since grep ends with it when nothing matches.
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
  return std::chrono::duration<double>(took).count();
}

}  // namespace bench
