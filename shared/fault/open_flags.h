// The flags every descriptor of the programs is opened with: data files, folders, pipes and the
// terminal database. Beside Fault, at the bottom of the layers, so that every layer may use it.
#pragma once

#include <fcntl.h>

namespace quill {

// Closed across exec, so a program started next (the next program of the system, `error`, `lp`)
// inherits none of them: `lp` sees the end of its input, and no answer file stays open.
inline constexpr int kOpenBaseFlags = O_CLOEXEC;

}  // namespace quill
