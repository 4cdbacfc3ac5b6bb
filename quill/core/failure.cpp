// Building placed failures and the names shown in messages.
#include "core/failure.h"

namespace quill::cli {

Failure placedFailure(const std::string& file, long long line, const std::string& message) {
  return Failure(shownName(file) + ":" + std::to_string(line) + ": " + message, true);
}

std::string shownName(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    const auto next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
    if (byte < 0x20 || byte == 0x7F) {
      out += '?';
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      out += '?';  // a C1 control in UTF-8
      ++i;
    } else {
      out += name[i];
    }
  }
  return out;
}

}  // namespace quill::cli
