// Field numbers and names from the command line, assignments, JSON keys.
#include "core/fields.h"

#include <algorithm>

#include "base/fault.h"
#include "core/failure.h"
#include "core/lossless.h"
#include "files/record_lines.h"
#include "model/item_limit.h"

namespace quill::cli {
namespace {}  // namespace

// Turns typed text into field indexes and answer bytes, and field names into UTF-8 headers and
// JSON keys. Typed text is UTF-8 while the field names are held as code page 437 bytes, so typed
// names and values go through lossless::appendBytes before they are compared or kept, and names
// come out through lossless::toUtf8. parseAssignment leaves the part before '=' to resolveField
// and has answerProblem check the rest. Messages number fields from 1, the code from 0.
int resolveField(const FieldNames& names, const std::string& field) {
  // Numbers are compared as text and before names: "3" gives index 2 even if another field is
  // named "3", while "03" is looked up as a name.
  for (int n = 1; n <= kFieldCount; ++n) {
    if (field == std::to_string(n)) return n - 1;
  }
  if (field.empty()) throw Failure("a field is named by its number 1 to 10 or by its name");
  std::string bytes;
  if (const auto refusal = lossless::appendBytes(bytes, field)) {
    throw Failure("no field is named \"" + shownName(field) + "\": " + refusal->reason);
  }
  std::vector<int> found;
  // Goes through every field instead of stopping at the first match, so that a repeated name is
  // refused: for A, B, A the message lists "1, 3". Case counts here.
  for (int i = 0; i < kFieldCount; ++i) {
    if (names[static_cast<std::size_t>(i)] == bytes) found.push_back(i);
  }
  if (found.empty()) throw Failure("no field is named " + quotedName(bytes));
  if (found.size() > 1) {
    std::string numbers;
    for (const int i : found) numbers += (numbers.empty() ? "" : ", ") + std::to_string(i + 1);
    throw Failure("fields " + numbers + " are all named " + quotedName(bytes) +
                  ": name the one you mean by its number");
  }
  return found.front();
}

std::string answerProblem(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    // A CR is held as any byte is (the readers take only the one right before a LF as the
    // line end's, and a record line's last answer ends before it).
    if (c == ',' || c == '\n') {
      const char* what = c == ',' ? "a comma" : "a LF (\u25D9)";
      return std::string("character ") + std::to_string(i + 1) + " is " + what +
             ", which no answer can hold";
    }
  }
  if (bytes.size() > kMaxItemBytes) {
    return "it is longer than " + std::to_string(kMaxItemBytes) +
           " bytes, the most an answer can be";
  }
  return {};
}

Assignment parseAssignment(const FieldNames& names, const std::string& argument) {
  const auto eq = argument.find('=');
  if (eq == std::string::npos) {
    throw Failure("\"" + shownName(argument) + "\" is not FIELD=VALUE");
  }
  Assignment a;
  // "2=a=b" gives index 1 and the value "a=b"; "=x" has an empty field part, which resolveField
  // refuses.
  a.field = resolveField(names, argument.substr(0, eq));
  const std::string valueWhat = "the value for field " + std::to_string(a.field + 1);
  const std::string_view value = std::string_view(argument).substr(eq + 1);
  if (const auto refusal = lossless::appendBytes(a.value, value)) {
    throw Failure(valueWhat + ": character " + std::to_string(refusal->character) + ": " +
                  refusal->reason);
  }
  // Checked after the conversion, as the length bound is in code page 437 bytes. Each character
  // became one byte, so the position reported is also that of the character typed.
  if (const std::string problem = answerProblem(a.value); !problem.empty()) {
    throw Failure(valueWhat + ": " + problem);
  }
  return a;
}

std::array<std::string, kFieldCount> headerNames(const FieldNames& names) {
  std::array<std::string, kFieldCount> out;
  for (std::size_t i = 0; i < kFieldCount; ++i) out[i] = lossless::toUtf8(names[i]);
  return out;
}

std::array<std::string, kFieldCount> jsonKeys(const FieldNames& names, std::string_view reserved) {
  std::array<std::string, kFieldCount> keys = headerNames(names);
  const auto generic = [](std::size_t i) { return "FIELD " + std::to_string(i + 1); };
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    if (keys[i].empty() || keys[i] == reserved) keys[i] = generic(i);
  }
  // A repeated key, also one repeated by a name "FIELD n", becomes generic; generic keys of two
  // fields always differ, so this ends.
  for (bool changed = true; changed;) {
    // One pass may not be enough: FIELD 3, X, X first becomes FIELD 3, FIELD 2, FIELD 3, and only
    // the next pass sees the new repeat and makes the first key FIELD 1.
    changed = false;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      for (std::size_t j = i + 1; j < kFieldCount; ++j) {
        if (keys[i] != keys[j]) continue;
        if (keys[i] != generic(i)) keys[i] = generic(i), changed = true;
        if (keys[j] != generic(j)) keys[j] = generic(j), changed = true;
      }
    }
  }
  return keys;
}

}  // namespace quill::cli
