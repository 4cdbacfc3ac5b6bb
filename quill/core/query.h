// A look-up as find and export make it: the records of the answer file that the conditions
// take, in line order or sorted, written as rows or counted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/condition.h"
#include "core/output.h"
#include "core/rows_out.h"
#include "files/database.h"
#include "files/ordered_chunks.h"

namespace quill::cli {

// What the command line asked for.
struct QueryOptions {
  std::vector<std::string> conditions;
  bool any = false;               // one condition holding is enough
  bool regex = false;             // ~ and ^ take RE2 patterns
  std::vector<std::string> sort;  // FIELD or -FIELD
  bool reverse = false;
  bool count = false;                 // only the number of matches
  std::optional<std::string> fields;  // the columns of rows, comma separated; none for all
};

// The fields of a --fields list (numbers or names, comma separated), in its order. Throws
// Failure for an unknown field, an empty entry, or a field named twice.
std::vector<int> parseFieldList(const FieldNames& names, const std::string& list);

struct QueryTarget {
  Output& out;
  RowWriter& writer;
  long long limit = -1;  // the most records written; -1 for all
  bool quiet = false;
  // How a big file is cut for threads; none for this machine's default (a test asks for small
  // chunks).
  std::optional<ChunkPlan> plan;
};

// Writes the records the query takes from the open answer file (or their number with
// `count`) and returns how many there were. Throws Failure (a line that is not a record, bad
// sort answers) or Fault; the rows before a bad line are in the output's buffer.
long long runQuery(const Database& db, const QueryOptions& options, const Matcher& matcher,
                   const QueryTarget& target);

}  // namespace quill::cli
