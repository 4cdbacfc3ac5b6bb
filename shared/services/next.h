// Next: what a dialogue asks for when it returns: hand over to a named program, or end.
#pragma once

#include <optional>
#include <string>

#include "base/fault.h"

namespace quill {

struct Next {
  enum class Kind { End, HandOver };
  Kind kind = Kind::End;
  // The program to start, as the dialogue names it ("QX2", "error"); the hand-over matches the
  // name without regard to case.
  std::string program;
  // For a hand-over to `error`: the fault that caused it.
  std::optional<std::string> fault;

  static Next end() { return {}; }
  static Next handOver(std::string name) { return {Kind::HandOver, std::move(name), {}}; }
  static Next toError(std::string name, const Fault& cause) {
    return {Kind::HandOver, std::move(name), std::string(cause.what())};
  }
  bool isEnd() const { return kind == Kind::End; }
};

}  // namespace quill
