// The Fault helpers: every errno becomes a message at this one place.
#include "base/fault.h"

#include <cerrno>
#include <cstring>

#include "model/cp437.h"

namespace quill {

std::string quotedName(std::string_view name) {
  std::string out;
  out += '"';
  // A typed name may hold any code page 437 byte; it goes out as glyphs, never as control codes.
  out += cp437::toDisplay(name);
  out += '"';
  return out;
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

bool Fault::notFound() const noexcept { return errorNumber_ == ENOENT; }

std::string reasonOf(int err) { return std::strerror(err); }

Fault outOfMemory() { return Fault("out of memory", ENOMEM); }

Fault systemFault(std::string_view what, std::string_view name, int err) {
  std::string message(what);
  message += ' ';
  message += quotedName(name);
  message += ": ";
  message += reasonOf(err);
  return Fault(message, err);
}

Fault systemFault(std::string_view what, int err) {
  std::string message(what);
  message += ": ";
  message += reasonOf(err);
  return Fault(message, err);
}

}  // namespace quill
