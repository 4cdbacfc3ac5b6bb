// PtySession: one program run on a new pseudo-terminal of 80 x 25, for the terminal benchmarks:
// what it writes, when, and what it costs in CPU while it waits.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// The bytes of one burst of output and the time its last byte came; each read's end in the bytes
// and its time.
struct Burst {
  std::string bytes;
  Clock::time_point lastByte{};
  std::vector<std::pair<std::size_t, Clock::time_point>> reads;
};

class PtySession {
 public:
  // Starts `argv` (argv[0] a path) in `folder` on a new 80 x 25 pseudo-terminal, with only TERM,
  // LANG (`lang`), HOME and PATH in its environment. Exits the benchmark on failure.
  PtySession(const std::vector<std::string>& argv, const std::string& term,
             const std::string& folder, const std::string& lang = "C.UTF-8");
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Reads until no byte has come for `quiet` after at least one byte (or until `limit` passes
  // with none), and returns what came.
  Burst readBurst(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);
  // Types `bytes` as the keyboard would.
  void type(std::string_view bytes);

  pid_t pid() const { return pid_; }
  // The time just before the fork.
  Clock::time_point started() const { return started_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  Clock::time_point started_;
};

// The CPU time the process has used, in nanoseconds, from /proc/PID/schedstat (the scheduler's
// own count); -1 when it cannot be read.
long long cpuNanoseconds(pid_t pid);
// utime + stime of /proc/PID/stat, in clock ticks; -1 when it cannot be read.
long long cpuTicks(pid_t pid);
// Voluntary plus involuntary context switches of /proc/PID/status: how often it woke.
long long contextSwitches(pid_t pid);

}  // namespace bench
