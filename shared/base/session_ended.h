// SessionEnded: the session cannot go on. Not a Fault: no trap catches it.
#pragma once

#include <stdexcept>
#include <string>

namespace quill {

// The session cannot go on: the terminal went away, a signal asked the program to end, or a test
// script ran out of keys. Not a Fault: no trap catches it, and the program ends with status().
class SessionEnded : public std::runtime_error {
 public:
  SessionEnded(int status, const std::string& why) : std::runtime_error(why), status_(status) {}
  // The exit status the program ends with (128 + signal for a signal).
  int status() const { return status_; }

 private:
  int status_;
};

}  // namespace quill
