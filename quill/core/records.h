// Reading the records of an open answer file in line order for find, export and the rewrites: a
// line that is not a record of ten items within the bound is a Failure naming its line.
#pragma once

#include <string>

#include "files/record_lines.h"

namespace quill::cli {

// Throws the Failure for a line that is not a record (see RecordLine::isRecord).
[[noreturn]] void notARecord(const std::string& file, const RecordLine& line);

// The size of the open file, for progress.
long long fileSize(int fd);

}  // namespace quill::cli
