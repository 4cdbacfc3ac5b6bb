// quill's command line in a forked child: its standard streams on files, the double installed,
// the counts of its calls handed back in a file.
#include "quill_in_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "child_process.h"
#include "command_line.h"
#include "temp_dir.h"

namespace quill::test {

// Forks, and in the child runs cli::run on a copy of the arguments with "quill" put first, then
// leaves by _exit so that the child never returns into the test runner. The parent waits for the
// child before it reads the three files, then unlinks them. Their names are relative to the
// current directory, so two runs at once in one directory would overwrite each other's.
InProcessResult runQuillWith(const std::vector<std::string>& args,
                             const std::function<void(FailingFileCalls&)>& setUp) {
  // Text still buffered here would be copied into the child and written a second time by the
  // child's own fflush.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(".quill-out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(".quill-err", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) ::_exit(120);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    FailingFileCalls calls;
    setUp(calls);
    int status;
    {
      FileCallsOverride override(calls);
      std::vector<std::string> argvStrings = {"quill"};
      argvStrings.insert(argvStrings.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& a : argvStrings) argv.push_back(a.data());
      argv.push_back(nullptr);
      status = cli::run(static_cast<int>(argvStrings.size()), argv.data());
    }
    // _exit flushes no stdio buffers, so without this quill's last output would be missing from
    // the files.
    std::fflush(nullptr);
    std::string counts;
    for (const FileCall kind : kAllFileCalls) counts += std::to_string(calls.count(kind)) + " ";
    FILE* f = std::fopen(".quill-counts", "w");
    if (f != nullptr) {
      std::fputs(counts.c_str(), f);
      std::fclose(f);
    }
    ::_exit(status);
  }
  InProcessResult result;
  if (pid > 0) result.status = waitForExit(pid);
  result.out = readFile(".quill-out");
  result.err = readFile(".quill-err");
  if (FILE* f = std::fopen(".quill-counts", "r")) {
    // A count that cannot be parsed becomes -1, which no real count can be; with no counts file
    // they all stay 0.
    for (int& n : result.counts) {
      if (std::fscanf(f, "%d", &n) != 1) n = -1;
    }
    std::fclose(f);
  }
  for (const char* f : {".quill-out", ".quill-err", ".quill-counts"}) ::unlink(f);
  return result;
}

}  // namespace quill::test
