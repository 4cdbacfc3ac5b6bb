// Writing records as rows: the printer report's lines, CSV (RFC 4180), TSV or JSON Lines, every
// answer through the lossless table.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "datafiles.h"
#include "output.h"

namespace quill::cli {

enum class Format { Report, Csv, Tsv, Jsonl };

// "csv", "tsv" or "jsonl". Throws Failure for any other name.
Format formatNamed(const std::string& name);

using Items = std::array<std::string_view, kFieldCount>;

class RowWriter {
 public:
  // With `withLine`, every row begins with the record's line number (key LINE).
  RowWriter(Format format, const FieldNames& names, bool withLine, Output& out);
  // The header row of CSV and TSV; nothing for the other formats.
  void header();
  // One record, found at line `line` of the answer file.
  void row(long long line, const Items& items);

 private:
  void csvCell(std::string& out, std::string_view utf8);
  void jsonString(std::string& out, std::string_view utf8);

  Format format_;
  const FieldNames& names_;
  bool withLine_;
  Output& out_;
  std::array<std::string, kFieldCount> keys_;  // JSON keys, or the header's names
  long long matchNumber_ = 1;
  std::string cell_;  // reused for each answer's UTF-8
};

}  // namespace quill::cli
