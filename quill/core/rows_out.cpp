// RowWriter: the four row formats.
#include "core/rows_out.h"

#include <algorithm>

#include "core/failure.h"
#include "core/fields.h"
#include "core/lossless.h"
#include "model/cp437.h"
#include "model/screen.h"

namespace quill::cli {

// The printer report can't be asked for by name here: "report" fails like any unknown name.
Format formatNamed(const std::string& name) {
  if (name == "csv") return Format::Csv;
  if (name == "tsv") return Format::Tsv;
  if (name == "tsv-escaped") return Format::TsvEscaped;
  if (name == "jsonl") return Format::Jsonl;
  throw Failure("unknown format \"" + shownName(name) + "\": csv, tsv, tsv-escaped or jsonl");
}

// Holds a reference to `names` and pointers to `out` and its buffer, so all of them must outlive
// the writer. At first columns_ lists each field in its own order.
RowWriter::RowWriter(Format format, const FieldNames& names, bool withLine, Output& out)
    : format_(format), names_(names), withLine_(withLine), out_(&out), buffer_(&out.buffer()) {
  keys_ = format == Format::Jsonl ? jsonKeys(names, withLine ? "LINE" : "") : headerNames(names);
  for (std::size_t i = 0; i < kFieldCount; ++i) columns_.push_back(i);
}

// With no Output there is nothing to flush, so the string grows until the caller takes it. The
// match number starts as a copy; numberNextRow() sets it where the rows begin elsewhere.
RowWriter::RowWriter(const RowWriter& like, std::string& into)
    : format_(like.format_),
      names_(like.names_),
      withLine_(like.withLine_),
      out_(nullptr),
      buffer_(&into),
      keys_(like.keys_),
      columns_(like.columns_),
      matchNumber_(like.matchNumber_) {}

// The numbers count from 0 and are not checked, and each is later used as an index into keys_ and
// the items. {2, 0} writes the third field, then the first; keys_ itself keeps its order.
void RowWriter::selectFields(const std::vector<int>& fields) {
  columns_.clear();
  for (const int f : fields) columns_.push_back(static_cast<std::size_t>(f));
}

void appendCsvCell(std::string& out, std::string_view utf8) {
  // A plain loop: find_first_of looks each byte up in the set with a call of its own.
  const bool plain = std::none_of(utf8.begin(), utf8.end(), [](char c) {
    return c == ',' || c == '"' || c == '\r' || c == '\n';
  });
  if (plain) {
    out += utf8;
    return;
  }
  out += '"';
  for (const char c : utf8) {
    // A quote inside is doubled, so a"b is written as "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Works in runs: printable ASCII other than a quote or backslash is copied in one piece, then the
// byte that stopped the run is written in the form its format needs. A"B becomes "A""B" in CSV,
// "A\"B" in JSON Lines, and stays A"B in TSV.
void RowWriter::answerCell(std::string_view bytes) {
  std::string& out = *buffer_;
  // An answer holds no comma, LF or CR of its own (0x0D is a glyph): only a quote needs CSV's
  // quotes.
  const bool json = format_ == Format::Jsonl;
  const bool quoted = json || (format_ == Format::Csv && bytes.find('"') != std::string_view::npos);
  if (quoted) out += '"';
  const std::size_t n = bytes.size();
  std::size_t flushedAt = 0;
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i;
    while (j < n) {
      const auto b = static_cast<unsigned char>(bytes[j]);
      if (b < 0x20 || b >= 0x7F || b == '"' || b == '\\') break;
      ++j;
    }
    out.append(bytes.data() + i, j - i);
    if (j == n) break;
    const auto b = static_cast<unsigned char>(bytes[j]);
    if (b == '"') {
      out += json ? "\\\"" : format_ == Format::Csv ? "\"\"" : "\"";
    } else if (b == '\\') {
      out += json || format_ == Format::TsvEscaped ? "\\\\" : "\\";
    } else if (b == 0 && json) {
      // JSON Lines alone spells out NUL; in the other formats it goes through the table like the
      // other control bytes.
      out += "\\u0000";
    } else {
      out += lossless::utf8Of(b);
    }
    i = j + 1;
    // Tested after each byte that ended a run, once 64 KiB of the answer have gone by since the
    // last time. A writer into a string has no output to flush.
    if (out_ != nullptr && i - flushedAt >= (std::size_t{1} << 16)) {
      out_->flushIfFull();
      flushedAt = i;
    }
  }
  if (quoted) out += '"';
}

// A TSV cell needs no escape but the backslash of the escaped form.
void appendRowCell(std::string& out, Format format, std::string_view utf8) {
  if (format == Format::Csv) {
    appendCsvCell(out, utf8);
  } else if (format == Format::TsvEscaped) {
    for (const char c : utf8) {
      if (c == '\\') out += '\\';
      out += c;
    }
  } else {
    out += utf8;
  }
}

// Escapes only quotes, backslashes and NUL, so the text must hold no other control characters,
// which JSON doesn't allow raw.
void appendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  for (const char c : utf8) {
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

// JSON Lines has no header because each row carries its keys. The names follow columns_, as the
// cells in row() do, so the two line up.
void RowWriter::header() {
  if (format_ == Format::Report || format_ == Format::Jsonl) return;
  std::string& out = *buffer_;
  const char separator = format_ == Format::Csv ? ',' : '\t';
  if (withLine_) {
    out += "LINE";
    out += separator;
  }
  for (std::size_t k = 0; k < columns_.size(); ++k) {
    if (k > 0) out += separator;
    appendRowCell(out, format_, keys_[columns_[k]]);
  }
  out += format_ == Format::Csv ? "\r\n" : "\n";
}

// `items` must hold all ten fields even when fewer are selected, since columns_ picks from them by
// field number. The report ignores both the selection and LINE.
void RowWriter::row(long long line, const Items& items) {
  std::string& out = *buffer_;
  switch (format_) {
    case Format::Report:
      // The printer's lines for a match report, as UTF-8 glyphs.
      out += "MATCH #";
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
    case Format::Tsv:
    case Format::TsvEscaped: {
      const char separator = format_ == Format::Csv ? ',' : '\t';
      if (withLine_) {
        out += std::to_string(line);
        out += separator;
      }
      for (std::size_t k = 0; k < columns_.size(); ++k) {
        if (k > 0) out += separator;
        answerCell(items[columns_[k]]);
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
      for (std::size_t k = 0; k < columns_.size(); ++k) {
        // With LINE written first, even the first field needs a comma before it.
        if (k > 0 || withLine_) out += ',';
        appendJsonString(out, keys_[columns_[k]]);
        out += ':';
        answerCell(items[columns_[k]]);
      }
      out += "}\n";
      break;
  }
  if (out_ != nullptr) out_->flushIfFull();
}

}  // namespace quill::cli
