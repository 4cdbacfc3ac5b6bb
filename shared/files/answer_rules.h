// The rules of a record line that every reader of the answer file keeps: a record is a line of
// ten items (kFieldCount) split at its commas, each item within the bound; any other line has one
// problem, said in one way by every command and the view.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "files/record_lines.h"
#include "model/record.h"

namespace quill {

// The items of a line's bytes (without its line end), split at every comma: the first ten in
// `items` (the rest empty where there are fewer), and how many there are (commas + 1).
struct SplitLine {
  std::array<std::string_view, kFieldCount> items;
  long long count = 0;
};
SplitLine splitRecordLine(std::string_view bytes);

// "a record of 3 items, not 10"
std::string itemCountProblem(long long itemCount);
// "an answer longer than 67108864 bytes, more than the readers hold (byte 12)", `item` naming
// what the item is ("an answer", "a field name") and `offset` where in the file it begins.
std::string longItemProblem(std::string_view item, long long offset);
// What makes `line` of an answer file no record, its overlong answer first: empty for a record.
std::string lineProblem(const RecordLine& line);

// A record line without its line end, as every writer makes it: the ten answers joined by ",".
std::string recordLine(const Record& record);

// The size of the open file (0 where fstat fails), for progress and the rewrites' copies.
long long fileSize(int fd);

}  // namespace quill
