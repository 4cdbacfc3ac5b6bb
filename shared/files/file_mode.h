// What the FileStore's callers say of a data file they open: the Mode ("I", "O", "A"), and what a
// wait for an answer file's lock does. The one header of files/ that the chief services show.
#pragma once

#include <chrono>
#include <functional>

namespace quill {

enum class Mode : char {
  Input = 'I',   // read from the first byte
  Output = 'O',  // create, or empty an existing file, for writing
  Append = 'A',  // write after the existing end, creating a missing file
};

// What a wait for the lock of an answer file does between two tries: sleeps for the time given,
// or throws to end the wait (the terminal's sleep ends it for a signal).
using LockWait = std::function<void(std::chrono::milliseconds)>;

}  // namespace quill
