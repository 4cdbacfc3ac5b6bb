// The Fault helpers: every errno becomes a message at this one place.
#include "fault.h"

#include <cstring>

namespace quill {

std::string quoted(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out += '"';
  out += name;
  out += '"';
  return out;
}

Fault systemFault(std::string_view what, std::string_view name, int err) {
  std::string message(what);
  message += ' ';
  message += quoted(name);
  message += ": ";
  message += std::strerror(err);
  return Fault(message);
}

}  // namespace quill
