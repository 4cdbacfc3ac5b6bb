// WriteTrace: a small ptrace tracer that copies out the buffer of each write(2) to one file (a
// terminal).
#include "write_trace.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace quill::test {

namespace {

// The bytes at `address` in the child.
std::string readChild(pid_t child, unsigned long long address, unsigned long long length) {
  std::string bytes(length, '\0');
  iovec local{bytes.data(), bytes.size()};
  iovec remote{reinterpret_cast<void*>(address), bytes.size()};
  const ssize_t n = ::process_vm_readv(child, &local, 1, &remote, 1, 0);
  // A failed read gives an empty string, and a partial one is cut to the bytes that came.
  bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return bytes;
}

// What the child's descriptor names, as /proc shows it ("/dev/pts/3"); "" when it is not open.
std::string fileOf(pid_t child, unsigned long long fd) {
  const std::string link = "/proc/" + std::to_string(child) + "/fd/" + std::to_string(fd);
  char target[512];
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  // readlink() writes no terminating null, so the length has to come from its result.
  return n <= 0 ? std::string() : std::string(target, static_cast<std::size_t>(n));
}

}  // namespace

TracedRun traceWrites(int fd, const std::function<void()>& setUp,
                      const std::function<int()>& body) {
  TracedRun run;
  const pid_t child = ::fork();
  if (child < 0) {
    run.problem = std::string("fork: ") + std::strerror(errno);
    return run;
  }
  if (child == 0) {
    // Runs before tracing starts, so writes made in `setUp` are not recorded.
    setUp();
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(120);
    ::raise(SIGSTOP);
    ::_exit(body());
  }
  int status = 0;
  // Waits for the child's own SIGSTOP, so that the options are set before `body` runs. A child
  // that exited instead, with 120 when tracing was refused, is reported as a problem.
  if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
    run.problem = "the child did not stop for the tracer";
    run.status = status;
    return run;
  }
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
  int pass = 0;  // a signal to hand on to the child
  for (;;) {
    // Resumes the child until its next system call entry or exit, or a signal. `pass` starts at 0,
    // so the SIGSTOP above is not delivered again.
    if (::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(pass)) != 0) {
      run.problem = std::string("ptrace: ") + std::strerror(errno);
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      break;
    }
    pass = 0;
    if (::waitpid(child, &status, 0) != child) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    // PTRACE_O_TRACESYSGOOD sets bit 0x80 on system call stops, which tells them from a real
    // SIGTRAP. Other stops are signals, handed on at the next resume so that the child still
    // receives them.
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pass = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info) <= 0)
      continue;
    // Each call stops at entry and again at exit; taking the entry alone records a write once, as
    // the bytes asked for, even if the kernel then accepts fewer.
    if (info.op != PTRACE_SYSCALL_INFO_ENTRY || info.entry.nr != SYS_write) continue;
    const unsigned long long to = info.entry.args[0];
    // Looked up at every write because the child may redirect descriptors. Comparing names also
    // catches another descriptor on the same terminal, such as 2 beside 1 when both are
    // "/dev/pts/3".
    const std::string file = fileOf(child, to);
    if (to == static_cast<unsigned long long>(fd) ||
        (!file.empty() && file == fileOf(child, static_cast<unsigned long long>(fd)))) {
      run.writes.push_back(readChild(child, info.entry.args[1], info.entry.args[2]));
    }
  }
  // The raw wait status, to be taken apart with WIFEXITED() and its kin.
  run.status = status;
  return run;
}

}  // namespace quill::test
