// quill as a child process: posix_spawn (no shell), files for its three standard streams.
#include "quill_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "temp_dir.h"

extern char** environ;

namespace quill::test {

std::string fieldFileOf(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += n + "\r\n";
  return out;
}

QuillResult runQuill(const std::vector<std::string>& args, const std::string& input) {
  writeFile(".quill-in", input);
  std::vector<std::string> all = {QUILL_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, ".quill-in", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, ".quill-out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, ".quill-err", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  QuillResult result;
  if (posix_spawn(&pid, QUILL_BINARY, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = readFile(".quill-out");
  result.err = readFile(".quill-err");
  for (const char* f : {".quill-in", ".quill-out", ".quill-err"}) ::unlink(f);
  return result;
}

}  // namespace quill::test
