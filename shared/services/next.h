// Next: what a dialogue asks for when it returns: hand over to a named program, or end. The
// programs' names, and the fault trap of a working dialogue, written once.
#pragma once

#include <new>
#include <optional>
#include <string>
#include <utility>

#include "base/fault.h"

namespace quill {

// The programs of the system by the names they start each other by, and the fault program,
// which is not part of the system; the hand-over matches a name without regard to case.
inline constexpr const char* kMenuProgram = "QX2";
inline constexpr const char* kConstructProgram = "QXCON";
inline constexpr const char* kAnswerProgram = "QXSTART";
inline constexpr const char* kFindProgram = "QXFIND";
inline constexpr const char* kErrorProgram = "error";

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
  // `spelledAs` is the fault program's name as the dialogue gives it (QXFIND's "ERROR").
  static Next toError(const Fault& cause, const char* spelledAs = kErrorProgram) {
    return {Kind::HandOver, spelledAs, std::string(cause.what())};
  }
  bool isEnd() const { return kind == Kind::End; }
};

// Runs `steps` (which return the Next) with the fault trap armed: a Fault, or memory that ran
// out (the fault "out of memory"), ends them with the hand-over to `error` (named as
// `spelledAs`), after `beforeError()`. The end of the session is not a fault and passes through.
template <class Steps, class BeforeError>
Next withFaultTrap(Steps&& steps, BeforeError&& beforeError,
                   const char* spelledAs = kErrorProgram) {
  try {
    return std::forward<Steps>(steps)();
  } catch (const Fault& fault) {
    beforeError();
    return Next::toError(fault, spelledAs);
  } catch (const std::bad_alloc&) {
    beforeError();
    return Next::toError(outOfMemory(), spelledAs);
  }
}
template <class Steps>
Next withFaultTrap(Steps&& steps) {
  return withFaultTrap(std::forward<Steps>(steps), [] {});
}

}  // namespace quill
