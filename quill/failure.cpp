// Building placed failures and the names shown in messages.
#include "failure.h"

namespace quill::cli {

Failure placedFailure(const std::string& file, long long line, const std::string& message) {
  return Failure(shownName(file) + ":" + std::to_string(line) + ": " + message, true);
}

std::string shownName(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return out;
}

}  // namespace quill::cli
