// Building placed failures.
#include "core/failure.h"

#include "files/answer_rules.h"

namespace quill::cli {

// Builds the failures that name a file and line. The true marks the message as already placed, and
// notARecord throws one worded by lineProblem for a bad line.
Failure placedFailure(const std::string& file, long long line, const std::string& message) {
  return Failure(shownName(file) + ":" + std::to_string(line) + ": " + message, true);
}

void notARecord(const std::string& file, const RecordLine& line) {
  std::string problem = lineProblem(line);
  if (line.longItemOffset < 0) problem += " (quill check lists every such line)";
  throw placedFailure(file, line.number, problem);
}

}  // namespace quill::cli
