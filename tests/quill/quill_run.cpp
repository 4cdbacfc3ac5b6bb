// quill as a child process: posix_spawn (no shell), files for its three standard streams.
#include "quill_run.h"

#include <unistd.h>

#include "child_process.h"
#include "temp_dir.h"

namespace quill::test {

std::string fieldFileOf(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += n + "\r\n";
  return out;
}

QuillResult runQuill(const std::vector<std::string>& args, const std::string& input) {
  writeFile(".quill-in", input);
  QuillResult result;
  const pid_t pid = spawnProgram(QUILL_BINARY, args, ".quill-in", ".quill-out", ".quill-err");
  if (pid > 0) result.status = waitForExit(pid);
  result.out = readFile(".quill-out");
  result.err = readFile(".quill-err");
  for (const char* f : {".quill-in", ".quill-out", ".quill-err"}) ::unlink(f);
  return result;
}

}  // namespace quill::test
