// LpPrinter: printer lines fed to `lp -s` through a pipe, started without a shell.
#include "printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "cp437.h"
#include "fault.h"
#include "open_flags.h"
#include "search_path.h"

extern char** environ;

namespace quill {
namespace {

constexpr size_t kKeptErrorBytes = 4096;  // of lp's standard error, for the fault message
constexpr const char* kStopped = "printer: lp stopped taking output";
constexpr const char* kCannotStart = "printer: cannot start lp";

// The full path of `program` in the first folder of PATH that holds it as an executable file.
std::optional<std::string> findOnPath(const std::string& program) {
  for (const std::string& folder : pathFolders()) {
    std::string candidate = folder + "/" + program;
    if (isExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

// lp's standard error made fit for a one-line message: trailing blanks and line ends dropped,
// inner line ends as "; ", other control bytes as '?'.
std::string oneLine(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  std::string out;
  for (size_t i = 0; i < end; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += "; ";
    } else if (c == '\r') {
      continue;
    } else if (c < ' ' || c == 0x7F) {
      out += '?';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string describeStatus(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// Blocks SIGPIPE for the life of a write to lp, so a dead lp is an EPIPE and never ends the
// program, whatever the program's SIGPIPE handling; take() consumes the SIGPIPE the write raised.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeBlock() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;
  void take() {
    struct timespec now = {0, 0};
    while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
    }
  }

 private:
  sigset_t pipe_;
  sigset_t old_;
};

void closeBoth(int fds[2]) {
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace

LpPrinter::~LpPrinter() { abandon(); }

void LpPrinter::start() {
  std::optional<std::string> lp = findOnPath("lp");
  if (!lp) throw Fault(std::string(kCannotStart) + ": not found on PATH");

  int in[2];
  int err[2];
  if (::pipe2(in, kOpenBaseFlags) != 0) {
    throw systemFault(kCannotStart, errno);
  }
  if (::pipe2(err, kOpenBaseFlags) != 0) {
    int e = errno;
    closeBoth(in);
    throw systemFault(kCannotStart, e);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

  // lp starts with no signal blocked and the default action for the signals this program
  // handles itself.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH}) {
    sigaddset(&defaults, sig);
  }
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  char name[] = "lp";
  char silent[] = "-s";
  char* argv[] = {name, silent, nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, lp->c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(in[0]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(err[0]);
    throw systemFault(kCannotStart, rc);
  }
  pid_ = pid;
  input_ = in[1];
  errors_ = err[0];
  errorText_.clear();
  // Writes never block the program while lp waits for its standard error to be read.
  int flags = ::fcntl(input_, F_GETFL);
  if (flags >= 0) ::fcntl(input_, F_SETFL, flags | O_NONBLOCK);
}

void LpPrinter::line(std::string_view bytes) {
  if (pid_ < 0) start();
  std::string out = cp437::toDisplay(bytes);
  out += '\n';
  send(out);
}

void LpPrinter::send(std::string_view data) {
  SigpipeBlock block;
  while (!data.empty()) {
    ssize_t n = ::write(input_, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd fds[2] = {{input_, POLLOUT, 0}, {errors_, POLLIN, 0}};
      int rc = ::poll(fds, errors_ >= 0 ? 2 : 1, -1);
      if (rc > 0 && errors_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
        readErrors(false);
      }
      continue;
    }
    int err = n < 0 ? errno : EIO;
    if (err == EPIPE) block.take();
    finish();
    std::string said = oneLine(errorText_);
    std::string message = kStopped;
    if (err != EPIPE) message += " (" + reasonOf(err) + ")";
    if (!said.empty()) message += ": " + said;
    throw Fault(message);
  }
}

void LpPrinter::readErrors(bool toEnd) {
  char chunk[4096];
  while (errors_ >= 0) {
    ssize_t n = ::read(errors_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(errors_);
      errors_ = -1;
      return;
    }
    size_t room = kKeptErrorBytes - std::min(kKeptErrorBytes, errorText_.size());
    errorText_.append(chunk, std::min(room, static_cast<size_t>(n)));
    if (!toEnd) return;
  }
}

int LpPrinter::finish() noexcept {
  if (input_ >= 0) {
    ::close(input_);
    input_ = -1;
  }
  readErrors(true);
  int status = 0;
  if (pid_ > 0) {
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  return status;
}

void LpPrinter::endJob() {
  if (pid_ < 0) return;
  int status = finish();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  std::string said = oneLine(errorText_);
  throw Fault("printer: lp failed: " + (said.empty() ? describeStatus(status) : said));
}

void LpPrinter::abandon() noexcept {
  if (pid_ < 0) return;
  finish();
}

}  // namespace quill
