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
