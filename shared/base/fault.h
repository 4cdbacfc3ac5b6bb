// Fault: the one exception a failed service throws. It carries a message that names the file or
// program, what failed and the system's reason, and beside it the error number of the system call
// that failed, so a caller can tell a missing file from an I/O error without reading the message.
// No program acts on the number today: every fault is its message, to the `error` program, the
// terminal or quill's standard error, and quill's exit status is 2 for each. It is there for the
// caller that will (quill view telling a file that went from one it cannot read), and the tests
// hold each fault to the call that failed by it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quill {

class Fault : public std::runtime_error {
 public:
  // `err` is the errno of the system call that failed; 0 for a fault of the program's own
  // finding (a short file, a name that is not a regular file, a printer that stopped).
  explicit Fault(const std::string& message, int err = 0)
      : std::runtime_error(message), errorNumber_(err) {}

  // The errno behind the fault (ENOENT, EIO, ENOSPC...), or 0 when no system call failed.
  int errorNumber() const noexcept { return errorNumber_; }
  // True when the fault is a name that names no file (ENOENT).
  bool notFound() const noexcept;

 private:
  int errorNumber_;
};

// The system's reason for the error number `err` ("No such file or directory"). Every errno
// becomes text here and nowhere else.
std::string reasonOf(int err);

// Builds the Fault for a failed system call: `what "name": reason`, for example
// cannot open field file "PETS": No such file or directory.
Fault systemFault(std::string_view what, std::string_view name, int err);
// The same for a failure that concerns no named file: `what: reason`.
Fault systemFault(std::string_view what, int err);

// The Fault for memory that ran out (an address-space limit, ulimit -v): a dialogue that cannot
// allocate goes to its trap like any other failure. Its traps catch std::bad_alloc and take this.
Fault outOfMemory();

// Quotes a name for a message the way every fault shows it: "name", its bytes as their glyphs.
std::string quotedName(std::string_view name);

// A name given on a command line, or text read from an input, as it goes into a message that is
// written as bytes (quill's): control characters (C0, DEL, and C1 in UTF-8) as '?', so none
// reaches a terminal; every other byte unchanged.
std::string shownName(const std::string& name);

// A Fault that refuses a change before anything was changed, and whose message says so: the
// callers that add what became of a file to a Fault's message leave it as it is.
class Refusal : public Fault {
 public:
  explicit Refusal(const std::string& message) : Fault(message) {}
};

}  // namespace quill
