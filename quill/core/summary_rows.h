// Rows of a summary (tally's counts, stats' figures) for scripts: CSV with a header row, TSV
// with one, or JSON Lines, one object per row with the columns as keys. Answers go through the
// lossless table; numbers are JSON numbers, an absent one null (an empty cell in CSV and TSV).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/output.h"
#include "core/rows_out.h"

namespace quill::cli {

struct SummaryCell {
  std::string text;     // an answer's bytes (code page 437), or a number's digits
  bool number = false;  // empty for a number that is not there
};

class SummaryRows {
 public:
  // `columns` are the names (UTF-8) of the header and the JSON keys. Writes the header row.
  SummaryRows(Format format, std::vector<std::string> columns, Output& out);
  void row(const std::vector<SummaryCell>& cells);

 private:
  Format format_;
  std::vector<std::string> columns_;
  Output& out_;
  std::string utf8_;  // reused for each answer
};

// The names of the columns of `fields` as find's rows name them: in the header, or as JSON keys
// (made unique against `reserved`, the other columns' names).
std::vector<std::string> fieldColumnNames(const FieldNames& names, const std::vector<int>& fields,
                                          Format format, const std::vector<std::string>& reserved);

}  // namespace quill::cli
