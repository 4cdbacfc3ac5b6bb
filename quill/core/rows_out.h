// Writing records as rows: the printer report's lines, CSV (RFC 4180), TSV or JSON Lines, every
// answer through the lossless table.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/output.h"
#include "model/record.h"

namespace quill::cli {

// TsvEscaped is TSV with a backslash written as \\ (and \t, \n, \r read as their characters),
// as Miller and PostgreSQL's text format read and write TSV.
enum class Format { Report, Csv, Tsv, TsvEscaped, Jsonl };

// "csv", "tsv", "tsv-escaped" or "jsonl". Throws Failure for any other name.
Format formatNamed(const std::string& name);

using Items = std::array<std::string_view, kFieldCount>;

// A value of a CSV row, quoted when it holds a comma, a quote or a line end; a JSON string.
void appendCsvCell(std::string& out, std::string_view utf8);
void appendJsonString(std::string& out, std::string_view utf8);
// A value of a CSV or TSV row of `format`, from text with no tab, CR or LF of its own (as the
// lossless table gives).
void appendRowCell(std::string& out, Format format, std::string_view utf8);

class RowWriter {
 public:
  // With `withLine`, every row begins with the record's line number (key LINE).
  RowWriter(Format format, const FieldNames& names, bool withLine, Output& out);
  // A writer of the same rows as `like` (its format, fields and keys) that appends them to
  // `into`, never written out: for rows made on another thread and written in turn.
  RowWriter(const RowWriter& like, std::string& into);
  // Only these fields, in this order, in the rows (after LINE); the printer report's lines keep
  // all ten. Before header().
  void selectFields(const std::vector<int>& fields);
  // The header row of CSV and TSV; nothing for the other formats.
  void header();
  // One record, found at line `line` of the answer file.
  void row(long long line, const Items& items);
  // The printer report's number for the next row (1 for the first).
  void numberNextRow(long long match) { matchNumber_ = match; }
  long long nextRowNumber() const { return matchNumber_; }

 private:
  // An answer's bytes as the row's UTF-8 value, escaped as the format asks, straight into the
  // output, which is written out as it grows: a long answer is never held whole twice.
  void answerCell(std::string_view bytes);

  Format format_;
  const FieldNames& names_;
  bool withLine_;
  Output* out_;                                // none for a writer into a string
  std::string* buffer_;                        // the output's buffer, or that string
  std::array<std::string, kFieldCount> keys_;  // JSON keys, or the header's names
  std::vector<std::size_t> columns_;           // the fields written, in order
  long long matchNumber_ = 1;
};

}  // namespace quill::cli
