// RowWriter: the four row formats.
#include "rows_out.h"

#include "cp437.h"
#include "failure.h"
#include "fields.h"
#include "lossless.h"
#include "screen.h"

namespace quill::cli {

// Report has no name here, so it cannot be chosen through this function.
Format formatNamed(const std::string& name) {
  if (name == "csv") return Format::Csv;
  if (name == "tsv") return Format::Tsv;
  if (name == "jsonl") return Format::Jsonl;
  throw Failure("unknown format \"" + shownName(name) + "\": csv, tsv or jsonl");
}

// names and out are kept as references and must outlive the writer. The keys are worked out once,
// here, and reused for each row.
RowWriter::RowWriter(Format format, const FieldNames& names, bool withLine, Output& out)
    : format_(format), names_(names), withLine_(withLine), out_(out) {
  keys_ = format == Format::Jsonl ? jsonKeys(names, withLine ? "LINE" : "") : headerNames(names);
}

void RowWriter::csvCell(std::string& out, std::string_view utf8) {
  // These four characters would be read as the end of a cell or row, or as quoting. A cell without
  // them goes out bare; a"b becomes "a""b".
  if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += utf8;
    return;
  }
  out += '"';
  for (const char c : utf8) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void RowWriter::jsonString(std::string& out, std::string_view utf8) {
  out += '"';
  for (const char c : utf8) {
    // Going byte by byte is sound for UTF-8: the bytes of a multi-byte character are all 0x80 or
    // above, so none of them can match a quote, a backslash or NUL.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\0') {
      out += "\\u0000";
    } else {
      out += c;
    }
  }
  out += '"';
}

void RowWriter::header() {
  // JSON Lines needs no header because each row carries its own keys.
  if (format_ != Format::Csv && format_ != Format::Tsv) return;
  std::string& out = out_.buffer();
  const char separator = format_ == Format::Csv ? ',' : '\t';
  if (withLine_) {
    out += "LINE";
    out += separator;
  }
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    if (i > 0) out += separator;
    if (format_ == Format::Csv) {
      csvCell(out, keys_[i]);
    } else {
      out += keys_[i];
    }
  }
  // The line ends here must match those in row(): CRLF for CSV, LF for TSV.
  out += format_ == Format::Csv ? "\r\n" : "\n";
}

void RowWriter::row(long long line, const Items& items) {
  std::string& out = out_.buffer();
  switch (format_) {
    case Format::Report:
      // The printer's lines for a match report, as UTF-8 glyphs.
      out += "MATCH #";
      // Matches are numbered from 1 in the order they are written, whatever their line in the
      // answer file.
      out += numberItem(matchNumber_++);
      out += '\n';
      for (std::size_t i = 0; i < kFieldCount; ++i) {
        out += cp437::toDisplay(names_[i]);
        out += ": ";
        out += cp437::toDisplay(items[i]);
        out += '\n';
      }
      break;
    case Format::Csv:
    case Format::Tsv: {
      const char separator = format_ == Format::Csv ? ',' : '\t';
      if (withLine_) {
        out += std::to_string(line);
        out += separator;
      }
      for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (i > 0) out += separator;
        // Clearing keeps the string's storage, so later cells seldom allocate.
        cell_.clear();
        lossless::appendUtf8(cell_, items[i]);
        // The table gives no tab, CR or LF, so a TSV cell needs no escape.
        if (format_ == Format::Csv) {
          csvCell(out, cell_);
        } else {
          out += cell_;
        }
      }
      out += format_ == Format::Csv ? "\r\n" : "\n";
      break;
    }
    case Format::Jsonl:
      out += '{';
      if (withLine_) {
        out += "\"LINE\":";
        out += std::to_string(line);
      }
      for (std::size_t i = 0; i < kFieldCount; ++i) {
        // LINE, when written, already stands before the first field, so that field needs a comma
        // too.
        if (i > 0 || withLine_) out += ',';
        jsonString(out, keys_[i]);
        out += ':';
        cell_.clear();
        lossless::appendUtf8(cell_, items[i]);
        jsonString(out, cell_);
      }
      out += "}\n";
      break;
  }
  // The buffer is checked after a whole row, so it can pass its limit by as much as one row.
  out_.flushIfFull();
}

}  // namespace quill::cli
