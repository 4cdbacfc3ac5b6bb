// The Fault helpers: every errno becomes a message at this one place.
#include "fault.h"

#include <cstring>

#include "cp437.h"

namespace quill {

std::string quoted(std::string_view name) {
  std::string out;
  out += '"';
  // A typed name may hold any code page 437 byte; it goes out as glyphs, never as control codes.
  out += cp437::toDisplay(name);
  out += '"';
  return out;
}

std::string reasonOf(int err) { return std::strerror(err); }

Fault outOfMemory() { return Fault("out of memory"); }

Fault systemFault(std::string_view what, std::string_view name, int err) {
  std::string message(what);
  message += ' ';
  message += quoted(name);
  message += ": ";
  message += reasonOf(err);
  return Fault(message);
}

Fault systemFault(std::string_view what, int err) {
  std::string message(what);
  message += ": ";
  message += reasonOf(err);
  return Fault(message);
}

}  // namespace quill
