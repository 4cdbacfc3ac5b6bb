// Whole processes timed for the benchmarks that run commands: quill and the peers beside it.
#pragma once

#include <string>
#include <vector>

namespace bench {

// Whether `name` is a program on PATH.
bool onPath(const std::string& name);

// Runs the command (found on PATH, no shell), its output to the file `output` (replaced; a
// file, since grep stops at its first match when its output is /dev/null) and its errors to
// /dev/null. Returns the wall time in seconds, or -1 when it did not start, was killed or ended
// with a status above 1; `peakKb`, when given, gets its peak memory in kB.
double runOnce(const std::vector<std::string>& command, const std::string& output,
               long* peakKb = nullptr);

}  // namespace bench
