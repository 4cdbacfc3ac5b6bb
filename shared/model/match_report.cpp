// The lines of a match report.
#include "model/match_report.h"

#include "model/screen.h"

namespace quill {

std::string matchHeading(long long number) { return "MATCH #" + numberItem(number); }

std::string reportLine(std::string_view name, std::string_view answer) {
  std::string line;
  line.reserve(name.size() + 2 + answer.size());
  line.append(name).append(": ").append(answer);
  return line;
}

}  // namespace quill
