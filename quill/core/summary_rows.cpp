// SummaryRows: the three row formats of the summaries.
#include "core/summary_rows.h"

#include <algorithm>

#include "core/fields.h"
#include "core/lossless.h"

namespace quill::cli {

// Columns and rows are appended to the shared output buffer in one format chosen at construction.
// CSV and TSV use the column names once, as a header written here, while JSON Lines keeps them to
// key the cells of each row. Rows then follow in call order, matched to columns by position.
SummaryRows::SummaryRows(Format format, std::vector<std::string> columns, Output& out)
    : format_(format), columns_(std::move(columns)), out_(out) {
  if (format_ == Format::Jsonl) return;
  std::string& text = out_.buffer();
  for (std::size_t k = 0; k < columns_.size(); ++k) {
    if (k > 0) text += format_ == Format::Csv ? ',' : '\t';
    appendRowCell(text, format_, columns_[k]);
  }
  text += format_ == Format::Csv ? "\r\n" : "\n";
}

void SummaryRows::row(const std::vector<SummaryCell>& cells) {
  std::string& out = out_.buffer();
  if (format_ == Format::Jsonl) out += '{';
  // Cells past the last column are dropped, and a short row is not padded.
  for (std::size_t k = 0; k < cells.size() && k < columns_.size(); ++k) {
    const SummaryCell& c = cells[k];
    if (format_ == Format::Jsonl) {
      if (k > 0) out += ',';
      appendJsonString(out, columns_[k]);
      out += ':';
      if (c.number) {
        // Number text goes out unquoted, so it must already be valid JSON.
        out += c.text.empty() ? "null" : c.text;
      } else {
        // appendUtf8 adds to its target, so the previous answer must be cleared first.
        utf8_.clear();
        lossless::appendUtf8(utf8_, c.text);
        appendJsonString(out, utf8_);
      }
      continue;
    }
    if (k > 0) out += format_ == Format::Csv ? ',' : '\t';
    if (c.number) {
      out += c.text;
    } else {
      utf8_.clear();
      lossless::appendUtf8(utf8_, c.text);
      appendRowCell(out, format_, utf8_);
    }
  }
  if (format_ == Format::Jsonl) {
    out += "}\n";
  } else {
    out += format_ == Format::Csv ? "\r\n" : "\n";
  }
  // Checked only after the line end, once the row is whole.
  out_.flushIfFull();
}

// Names come back in the order of `fields`, whose entries count from 0 and must be below
// kFieldCount.
std::vector<std::string> fieldColumnNames(const FieldNames& names, const std::vector<int>& fields,
                                          Format format, const std::vector<std::string>& reserved) {
  std::vector<std::string> out;
  for (const int f : fields) {
    if (format != Format::Jsonl) {
      out.push_back(headerNames(names)[static_cast<std::size_t>(f)]);
      continue;
    }
    // A field named as another column is keyed "FIELD n", as find keys one named LINE.
    std::array<std::string, kFieldCount> keys = jsonKeys(names);
    std::string key = keys[static_cast<std::size_t>(f)];
    if (std::find(reserved.begin(), reserved.end(), key) != reserved.end()) {
      // Field index 2 becomes "FIELD 3".
      key = "FIELD " + std::to_string(f + 1);
    }
    out.push_back(key);
  }
  return out;
}

}  // namespace quill::cli
