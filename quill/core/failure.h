// Failure: what quill throws for refused input and usage errors; the exit statuses.
#pragma once

#include <stdexcept>
#include <string>

#include "base/fault.h"

namespace quill {
struct RecordLine;
}

namespace quill::cli {

inline constexpr int kDone = 0;
inline constexpr int kFound = 1;  // check found problems, or find matched nothing
inline constexpr int kFailed = 2;

// A refused input or a usage error: the message goes out as given (already placed as
// FILE:LINE: message where it has a place) and quill ends with kFailed.
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message, bool placed = false)
      : std::runtime_error(message), placed_(placed) {}
  // True when the message begins with its place (FILE:LINE:) and takes no "quill: " before it.
  bool placed() const { return placed_; }

 private:
  bool placed_;
};

// A message at a place of a file: "FILE:LINE: message".
Failure placedFailure(const std::string& file, long long line, const std::string& message);

// Throws the Failure for a line of the answer file that is not a record (see
// RecordLine::isRecord), placed at its line.
[[noreturn]] void notARecord(const std::string& file, const RecordLine& line);

}  // namespace quill::cli
