// Naming fields on the command line (a number 1 to 10 or a unique name), FIELD=VALUE arguments,
// and the keys the field names give in JSON.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "model/record.h"

namespace quill::cli {

// FIELD=VALUE, split at the first '=', with FIELD resolved and VALUE in code page 437.
struct Assignment {
  int field = 0;  // 0 for field 1
  std::string value;
};

// The field that `field` (UTF-8, as typed) names: "1" to "10" is always a number, anything else
// a name that must be unique and not empty. Throws Failure.
int resolveField(const FieldNames& names, const std::string& field);

// Parses FIELD=VALUE to set an answer to, split at the first '='. Throws Failure for a missing
// '=', an unknown field, or a value with a character that code page 437 lacks, a comma or a LF
// (which no answer can hold).
Assignment parseAssignment(const FieldNames& names, const std::string& argument);

// The ten keys of a JSON object: each field's name in UTF-8, or "FIELD n" when the name is empty
// or would be repeated (also against `reserved`, a key the object has besides the fields).
std::array<std::string, kFieldCount> jsonKeys(const FieldNames& names,
                                              std::string_view reserved = {});

// The field names in UTF-8, as a header row shows them.
std::array<std::string, kFieldCount> headerNames(const FieldNames& names);

// Why `bytes` cannot be an answer (a comma or LF, or longer than the bound), or empty.
std::string answerProblem(std::string_view bytes);

}  // namespace quill::cli
