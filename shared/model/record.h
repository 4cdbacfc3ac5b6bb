// The values of a database: the ten field names and the ten answers of one record. Ten is the
// one count of the items of a record line, for every reader and writer of the files.
#pragma once

#include <array>
#include <string>

namespace quill {

// The items of a record line, and the fields of a database.
inline constexpr int kFieldCount = 10;

// The ten field names, field 1 first.
using FieldNames = std::array<std::string, kFieldCount>;
// The ten answers of one record; answer k belongs to field k.
using Record = std::array<std::string, kFieldCount>;

}  // namespace quill
