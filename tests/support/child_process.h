// Starting a program as a child process for a test: posix_spawn (no shell), its three standard
// streams opened on the files given.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quill::test {

// Starts `program` with `args` (argv[0] is the program), standard input read from `in` and
// standard output and error written to `out` and `err` (created or emptied). Returns its process
// id, or -1 when it could not be started.
pid_t spawnProgram(const std::string& program, const std::vector<std::string>& args,
                   const char* in = "/dev/null", const char* out = "/dev/null",
                   const char* err = "/dev/null");

// Waits for `pid` to end; its exit status, or 128 + the signal that ended it.
int waitForExit(pid_t pid);

}  // namespace quill::test
