// Fault: the one exception a failed service throws. It carries a message that names the file or
// program, what failed and the system's reason.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quill {

class Fault : public std::runtime_error {
 public:
  explicit Fault(const std::string& message) : std::runtime_error(message) {}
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
std::string quoted(std::string_view name);

}  // namespace quill
