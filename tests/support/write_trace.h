// WriteTrace: runs a function in a child process under ptrace and records each write(2) it makes
// to one file (through one descriptor, or another open of the same file, as a terminal's device
// opened again), as the bytes of that one call, so a test can see how output was split.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quill::test {

struct TracedRun {
  std::vector<std::string> writes;  // the bytes of each write to the descriptor, in order
  int status = -1;                  // the child's wait status
  std::string problem;              // why the trace failed, when it did
};

// Forks; the child runs `setUp` (for example: make a pseudo-terminal its standard output), stops
// itself for the tracer, then runs `body` and exits with its result. Every write(2) the child
// makes after the stop to `fd`, or to a descriptor that names the same file, is recorded.
TracedRun traceWrites(int fd, const std::function<void()>& setUp, const std::function<int()>& body);

}  // namespace quill::test
