// Fuzz target for the row readers of quill import (CSV, TSV plain and escaped, JSON Lines): the
// fuzzed bytes are read as rows, and each row is checked against the rules every reader keeps,
// then each value goes through the lossless table and the substitutes as import sends it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/fault.h"
#include "core/failure.h"
#include "core/lossless.h"
#include "core/rows_in.h"
#include "core/substitutes.h"
#include "fuzz_support.h"

namespace {

using quill::cli::Format;

// The reader fills a buffer of this size; input that puts a row across its edge tests the refill.
constexpr std::size_t kReaderBuffer = 64 * 1024;

[[noreturn]] void fail(const char* what) { quill::fuzz::fail("row reader fuzz", what); }

const quill::fuzz::ScratchFile& scratch() {
  static const quill::fuzz::ScratchFile file("row reader fuzz");
  return file;
}

bool isUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (!quill::lossless::decodeUtf8(text, i)) return false;
  }
  return true;
}

std::vector<std::vector<std::string>> readAll(Format format, std::string_view bytes,
                                              std::vector<std::vector<std::string>>* allKeys) {
  scratch().write(bytes);
  quill::cli::RowReader reader(format, scratch().fd(), "fuzz");
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> values;
  std::vector<std::string> keys;
  long long lastLine = 0;
  try {
    while (reader.next(values, keys)) {
      if (values.empty() && format != Format::Jsonl) fail("a row without values");
      if (values.size() > quill::cli::kMostColumns) fail("a row past the bound");
      if (format == Format::Jsonl && keys.size() != values.size()) fail("keys and values differ");
      if (format != Format::Jsonl && !keys.empty()) fail("keys for a row without them");
      if (reader.line() <= lastLine) fail("a row not after the row before it");
      lastLine = reader.line();
      if (format == Format::Jsonl) {
        for (const auto& text : values) {
          if (!isUtf8(text)) fail("a JSON value that is not UTF-8");
        }
        for (const auto& text : keys) {
          if (!isUtf8(text)) fail("a JSON key that is not UTF-8");
        }
      }
      rows.push_back(values);
      if (allKeys) allKeys->push_back(keys);
    }
  } catch (const quill::cli::Failure&) {
    rows.push_back({"<refused>"});
  }
  return rows;
}

// Every value as import takes it: through the table, and where it lacks a character through the
// substitutes, which take every well-formed value.
void convert(const std::string& value) {
  std::string bytes;
  const auto refusal = quill::lossless::appendBytes(bytes, value);
  if (!refusal) {
    if (quill::lossless::toUtf8(bytes) != value) fail("the table lost a character");
    return;
  }
  // The first problem is named: a malformed sequence only where there is one.
  const bool utf8 = isUtf8(value);
  if (refusal->notUtf8 && utf8) fail("a value called not UTF-8 wrongly");
  quill::cli::Substitutes substitutes;
  substitutes.translit = true;
  std::string replaced;
  long long count = 0;
  const auto again = quill::cli::appendSubstituted(replaced, value, substitutes, count);
  if (again.has_value() == utf8) fail("the substitutes refused otherwise");
  if (!again && count == 0) fail("a character the table lacks was not counted");
}

std::string quotedCsv(const std::vector<std::vector<std::string>>& rows) {
  std::string out;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += ',';
      out += '"';
      for (const char c : row[i]) {
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
    }
    out += '\n';
  }
  return out;
}

}  // namespace

// Input: one control byte, then the rows. Bits 0 and 1 pick the format (CSV, TSV, TSV with
// escapes, JSON Lines); bit 2 puts the rows behind a filler line that ends (bits 3 to 7) a few
// bytes before the reader's buffer edge.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  static constexpr Format kFormats[] = {Format::Csv, Format::Tsv, Format::TsvEscaped,
                                        Format::Jsonl};
  const Format format = kFormats[control & 3];
  std::string input;
  if (control & 4) {
    input.assign(kReaderBuffer - 2 - (control >> 3), format == Format::Jsonl ? ' ' : 'y');
    input += '\n';
  }
  input.append(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::vector<std::string>> keys;
  const auto rows = readAll(format, input, &keys);
  const bool refused = !rows.empty() && rows.back().size() == 1 && rows.back()[0] == "<refused>";
  for (std::size_t r = 0; r + (refused ? 1 : 0) < rows.size(); ++r) {
    for (const auto& value : rows[r]) convert(value);
  }
  // CSV: the rows read, written again with every value quoted, read back the same.
  if (format == Format::Csv) {
    std::vector<std::vector<std::string>> good(rows.begin(), rows.end() - (refused ? 1 : 0));
    const std::size_t filler = (control & 4) ? 1 : 0;
    if (good.size() >= filler) {
      good.erase(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(filler));
      if (readAll(Format::Csv, quotedCsv(good), nullptr) != good) fail("CSV did not read back");
    }
  }
  return 0;
}
