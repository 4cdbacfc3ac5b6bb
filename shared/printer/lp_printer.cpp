// LpPrinter: printer lines fed to `lp -s` through a pipe, started without a shell.
#include "printer/lp_printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "base/ending_signal.h"
#include "base/fault.h"
#include "base/open_flags.h"
#include "files/search_path.h"
#include "model/cp437.h"

extern char** environ;

namespace quill {
namespace {

constexpr size_t kKeptErrorBytes = 4096;  // of lp's standard error, for the fault message
// Reads of lp's standard error once lp has ended: a pipe's worth, at 4096 bytes a read.
constexpr size_t kEndReads = 16;
constexpr const char* kStopped = "printer: lp stopped taking output";
constexpr const char* kCannotStart = "printer: cannot start lp";
// Without a pidfd, how often a wait for lp's end looks whether it has ended.
constexpr std::chrono::milliseconds kEndTick{10};
// The wait status of an lp that ended without its status reaching this program: no wait status
// is negative, and -1 is a wait that ran out.
constexpr int kStatusLost = -2;

using Clock = std::chrono::steady_clock;

std::string seconds(std::chrono::milliseconds time) {
  const auto ms = time.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " seconds";
  return std::to_string(ms) + " ms";
}

// A descriptor that polls readable once `pid` has ended, or -1 where the kernel has none.
int openExitWatch(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#endif
  (void)pid;
  return -1;
}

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

// An lp that ended with `status` took its job.
bool tookTheJob(int status) {
  return status != kStatusLost && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

}  // namespace

LpPrinter::~LpPrinter() { abandon(); }

void LpPrinter::collectLeft() noexcept {
  std::erase_if(left_, [this](int pid) {
    // Collected elsewhere and its number taken by this job's lp: never touched here.
    if (pid == pid_) return true;
    for (;;) {
      int status = 0;
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done < 0 && errno == EINTR) continue;
      return done != 0;  // collected, or not a child of this program any more
    }
  });
}

void LpPrinter::start() {
  collectLeft();
  std::optional<std::string> lp = findOnPath("lp");
  if (!lp) throw Fault(std::string(kCannotStart) + ": not found on PATH", ENOENT);

  int in[2];
  int err[2];
  if (::pipe2(in, kOpenBaseFlags) != 0) throw systemFault(kCannotStart, errno);
  OwnedFd inRead(in[0]);
  OwnedFd inWrite(in[1]);
  if (::pipe2(err, kOpenBaseFlags) != 0) throw systemFault(kCannotStart, errno);
  OwnedFd errRead(err[0]);
  OwnedFd errWrite(err[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

  // lp starts with no signal blocked and the default action for the signals this program
  // handles itself, in a process group of its own: the terminal's Ctrl-C and hang-up reach the
  // program, which decides what becomes of the job, and a cancel reaches all that lp started.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT}) {
    sigaddset(&defaults, sig);
  }
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  char name[] = "lp";
  char silent[] = "-s";
  char* argv[] = {name, silent, nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, lp->c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // lp's ends are lp's now.
  inRead.reset();
  errWrite.reset();
  if (rc != 0) throw systemFault(kCannotStart, rc);
  pid_ = pid;
  exited_.reset(openExitWatch(pid));
  input_ = std::move(inWrite);
  errors_ = std::move(errRead);
  whole_ = true;
  errorText_.clear();
  // Writes never block the program while lp waits for its standard error to be read.
  int flags = ::fcntl(input_.get(), F_GETFL);
  if (flags >= 0) ::fcntl(input_.get(), F_SETFL, flags | O_NONBLOCK);
}

void LpPrinter::line(std::string_view bytes) {
  if (pid_ < 0) start();
  std::string out = cp437::toDisplay(bytes);
  out += '\n';
  whole_ = false;
  send(out);
}

void LpPrinter::send(std::string_view data) {
  SigpipeBlock block;
  auto lastTaken = Clock::now();
  while (!data.empty()) {
    ssize_t n = ::write(input_.get(), data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      lastTaken = Clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) {
      endOnRecordedSignal();
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto left = waits_.stall - (Clock::now() - lastTaken);
      if (left <= Clock::duration::zero()) {
        cancel();
        throw Fault("printer: lp took no output for " + seconds(waits_.stall) +
                    "; the job was cancelled");
      }
      struct pollfd fds[2] = {{input_.get(), POLLOUT, 0}, {errors_.get(), POLLIN, 0}};
      const int rc = pollWakingOnEndingSignals(fds, errors_ ? 2 : 1, left);
      // A signal ends the program here, in the middle of a line: the job is cancelled on the
      // way out.
      if (rc < 0 && errno == EINTR) endOnRecordedSignal();
      if (rc > 0 && errors_ && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
        readErrors();
      }
      continue;
    }
    int err = n < 0 ? errno : EIO;
    if (err == EPIPE) block.take();
    throw stoppedTaking(err);
  }
}

Fault LpPrinter::stoppedTaking(int err) {
  // lp has stopped reading: what it got is not a whole job. An lp that refuses a job often ends
  // before it reads a byte, its reason on its standard error, where nothing may have been read
  // yet: lp is given the same bound to end as after a whole job, and its standard error is
  // taken in meanwhile, so the message is the same whether its end came before the write or
  // after it.
  const int status = awaitEnd(waits_.end);
  if (status == -1) {
    cancel();
  } else {
    forget();
  }
  if (status != -1 && !tookTheJob(status)) return failed(status);
  std::string said = oneLine(errorText_);
  std::string message = kStopped;
  if (err != EPIPE) message += " (" + reasonOf(err) + ")";
  if (!said.empty()) message += ": " + said;
  return Fault(message, err);
}

Fault LpPrinter::failed(int status) const {
  std::string said = oneLine(errorText_);
  if (said.empty()) {
    said = status == kStatusLost ? "its exit status was lost: " + reasonOf(ECHILD)
                                 : describeStatus(status);
  }
  return Fault("printer: lp failed: " + said);
}

bool LpPrinter::readErrors() {
  char chunk[4096];
  for (;;) {
    ssize_t n = ::read(errors_.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (n <= 0) {
      errors_.reset();
      return false;
    }
    size_t room = kKeptErrorBytes - std::min(kKeptErrorBytes, errorText_.size());
    errorText_.append(chunk, std::min(room, static_cast<size_t>(n)));
    return true;
  }
}

bool LpPrinter::reaped(int& status) noexcept {
  for (;;) {
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) return true;
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) {
      // Not a child any more: collected by the kernel where SIGCHLD is ignored (ECHILD). Its
      // status is lost, so the job cannot be taken as printed.
      status = kStatusLost;
      return true;
    }
    return false;
  }
}

int LpPrinter::awaitEnd(std::chrono::milliseconds limit) {
  input_.reset();
  const auto deadline = Clock::now() + limit;
  for (;;) {
    int status = 0;
    if (reaped(status)) {
      // What lp wrote before it ended; whatever it left running may keep the pipe open, and
      // may go on writing: no more than a pipe holds is read.
      if (errors_) {
        const int flags = ::fcntl(errors_.get(), F_GETFL);
        if (flags >= 0) ::fcntl(errors_.get(), F_SETFL, flags | O_NONBLOCK);
        for (size_t reads = 0; reads < kEndReads && errors_ && readErrors(); ++reads) {
        }
      }
      return status;
    }
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return -1;
    struct pollfd fds[2];
    nfds_t count = 0;
    if (exited_) fds[count++] = {exited_.get(), POLLIN, 0};
    const nfds_t errorsAt = count;
    if (errors_) fds[count++] = {errors_.get(), POLLIN, 0};
    const auto wait = exited_ ? left : std::min<Clock::duration>(left, kEndTick);
    const int rc = pollWakingOnEndingSignals(fds, count, wait);
    if (rc < 0 && errno == EINTR) endOnRecordedSignal();
    if (rc > 0 && errorsAt < count && (fds[errorsAt].revents & (POLLIN | POLLHUP | POLLERR))) {
      readErrors();
    }
  }
}

void LpPrinter::cancel() noexcept {
  if (pid_ < 0) return;
  input_.reset();
  // lp is looked at without being collected, so its group's number stays this job's until the
  // last kill.
  const auto ended = [this] {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno != EINTR) return true;
    }
    return info.si_pid != 0;
  };
  ::killpg(pid_, SIGTERM);
  ::killpg(pid_, SIGCONT);  // one stopped (at a terminal read) takes the SIGTERM too
  const auto deadline = Clock::now() + waits_.cancel;
  while (!ended()) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) break;
    struct pollfd watch = {exited_.get(), POLLIN, 0};
    const auto tick =
        std::chrono::ceil<std::chrono::milliseconds>(std::min<Clock::duration>(left, kEndTick));
    ::poll(&watch, exited_ ? 1 : 0, static_cast<int>(tick.count()));
  }
  // Whatever is left of the group, lp or what it started, is killed outright.
  ::killpg(pid_, SIGKILL);
  for (int i = 0; i < 100 && !ended(); ++i) ::usleep(1000);
  int status = 0;
  reaped(status);
  forget();
}

void LpPrinter::forget() noexcept {
  for (OwnedFd* fd : {&input_, &errors_, &exited_}) fd->reset();
  pid_ = -1;
  whole_ = true;
}

void LpPrinter::endJob() {
  collectLeft();
  if (pid_ < 0) return;
  const int status = awaitEnd(waits_.end);
  if (status == -1) {
    cancel();
    throw Fault("printer: lp did not end within " + seconds(waits_.end) +
                " of the end of its job; the job was cancelled");
  }
  forget();
  if (tookTheJob(status)) return;
  throw failed(status);
}

void LpPrinter::abandon() noexcept {
  if (pid_ >= 0 && !whole_) cancel();
  if (pid_ >= 0) {
    // A job of whole records is left to lp: closing its input ends the job, and the program does
    // not wait for the queue. lp is collected once it has ended.
    try {
      left_.push_back(pid_);
    } catch (const std::bad_alloc&) {
      // Out of memory: lp stays uncollected until the program ends; the job goes on all the same.
    }
    forget();
  }
  collectLeft();
}

}  // namespace quill
