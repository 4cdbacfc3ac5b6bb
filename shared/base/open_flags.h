// The flags every descriptor of the programs is opened with (data files, folders, pipes and the
// terminal database), and the open they go through. Beside Fault, at the bottom of the layers,
// so that every layer may use them.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>

namespace quill {

// Closed across exec, so a program started next (the next program of the system, `error`, `lp`)
// inherits none of them: `lp` sees the end of its input, and no answer file stays open.
inline constexpr int kOpenBaseFlags = O_CLOEXEC;

// open(2) of `name`, retried when a signal interrupts it. Returns the descriptor, or -1 with
// errno set.
inline int openRetrying(const char* name, int flags, mode_t perms = 0) {
  int fd;
  do {
    fd = ::open(name, flags, perms);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace quill
