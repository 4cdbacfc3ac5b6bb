// quill import: rows checked and turned into record lines in a scratch file first, then the
// answer file rewritten under the lock as the old bytes followed by the new records.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/fault.h"
#include "base/open_flags.h"
#include "base/owned_fd.h"
#include "commands/command.h"
#include "core/failure.h"
#include "core/field_columns.h"
#include "core/fields.h"
#include "core/lossless.h"
#include "core/rows_in.h"
#include "core/substitutes.h"
#include "files/answer_rewrite.h"
#include "files/answer_rules.h"
#include "files/checked_calls.h"
#include "files/database.h"
#include "files/temp_file.h"
#include "files/temporaries.h"
#include "model/cp437.h"

namespace quill::cli {
namespace {

// The input named on the command line: "-" is standard input; anything else is opened as it is
// (a pipe or a device too).
class Input {
 public:
  explicit Input(const std::string& name) : name_(name == "-" ? "(standard input)" : name) {
    if (name == "-") return;
    file_.reset(openRetrying(name.c_str(), O_RDONLY | kOpenBaseFlags | O_NOCTTY));
    if (!file_) throw systemFault("cannot open", name, errno);
  }
  int fd() const { return file_ ? file_.get() : STDIN_FILENO; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  OwnedFd file_;  // none for standard input
};

// A name as UTF-8, or false for bytes of another encoding.
bool isUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    if (!lossless::decodeUtf8(text, i)) return false;
  }
  return true;
}

constexpr const char* kEncodingAdvice =
    "give the input's encoding with --encoding, such as --encoding windows-1252";

// The option that names the delimiter `c`, as a user types it.
std::string delimiterOption(char c) {
  if (c == '\t') return "--delimiter tab";
  return std::string("--delimiter '") + c + "'";
}

// Places each value of a row in its field: by position (no header), by the header's names, or
// by the keys of each JSON object. find's LINE column (key) is left out.
class Columns {
 public:
  Columns(const FieldNames& names, Format format, bool noHeader, bool ignoreExtra, char delimiter)
      : fields_(names),
        names_(headerNames(names)),
        json_(format == Format::Jsonl),
        csv_(format == Format::Csv),
        delimiter_(delimiter),
        byPosition_(noHeader),
        ignoreExtra_(ignoreExtra) {
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      if (names_[i] == kLine) fieldNamedLine_ = i;
    }
  }

  bool readsHeader() const { return !byPosition_ && !json_; }

  // Takes the header row: each column's field, or none for a column left out. Throws Failure.
  void header(const RowReader& reader, const std::vector<std::string>& names) {
    headerFields_.assign(names.size(), std::nullopt);
    identity_ = names.size() <= kFieldCount;
    delimiterHint_ = otherDelimiterNaming(names);
    const auto lines = std::count(names.begin(), names.end(), std::string(kLine));
    bool findsLineLeft = false;
    std::array<std::optional<std::size_t>, kFieldCount> columnOf{};
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (!reader.decoded() && !isUtf8(names[i])) {
        throw placedFailure(reader.name(), reader.line(),
                            "column " + std::to_string(i + 1) + " of the header is not UTF-8 (" +
                                kEncodingAdvice + "); nothing was imported");
      }
      // find writes LINE first; a field of that name comes after it.
      if (names[i] == kLine && !findsLineLeft && (!fieldNamedLine_ || lines > 1)) {
        findsLineLeft = true;
        identity_ = false;
        continue;
      }
      const auto m = matchOrRefuse(reader, names[i], i);
      if (!m) {
        identity_ = false;
        continue;
      }
      if (columnOf[*m]) {
        throw placedFailure(reader.name(), reader.line(),
                            "columns " + std::to_string(*columnOf[*m] + 1) + " and " +
                                std::to_string(i + 1) + " of the header both name field " +
                                std::to_string(*m + 1) + "; nothing was imported");
      }
      columnOf[*m] = i;
      headerFields_[i] = m;
      identity_ = identity_ && *m == i;
    }
    if (std::none_of(headerFields_.begin(), headerFields_.end(),
                     [](const auto& f) { return f.has_value(); })) {
      throw placedFailure(reader.name(), reader.line(),
                          "no column of the header names a field (" + fields_.listed(false) + ")" +
                              (delimiterHint_.empty() ? "" : "; " + delimiterHint_) +
                              "; nothing was imported");
    }
  }

  // Refuses, with --no-header, a first row that is the field names.
  void refuseHeader(const RowReader& reader, const std::vector<std::string>& row) const {
    if (json_ || !fields_.isHeader(row)) return;
    throw placedFailure(reader.name(), reader.line(),
                        "the first row is the field names, a header, but --no-header says there "
                        "is none (leave --no-header out to read it as the header); nothing was "
                        "imported");
  }

  // The field of each value of a row (none for a value left out), in `out`. Throws Failure.
  void place(const RowReader& reader, const std::vector<std::string>& values,
             const std::vector<std::string>& keys, std::vector<std::optional<std::size_t>>& out) {
    out.assign(values.size(), std::nullopt);
    if (json_ && !byPosition_) return placeKeys(reader, keys, out);
    if (byPosition_ && values.size() > kFieldCount) {
      throw placedFailure(reader.name(), reader.line(),
                          std::string(json_ ? "an object" : "a row") + " of more than " +
                              std::to_string(kFieldCount) +
                              " values; a record has ten answers; nothing was imported");
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (byPosition_) {
        out[i] = i;
      } else if (i < headerFields_.size()) {
        out[i] = headerFields_[i];
      } else if (identity_ && i < kFieldCount && names_[i].empty()) {
        out[i] = i;  // a field of no name, which export's header names by an empty column
      } else if (!ignoreExtra_) {
        throw placedFailure(reader.name(), reader.line(),
                            "column " + std::to_string(i + 1) +
                                ": a value in a column the header does not name (or use "
                                "--ignore-extra); nothing was imported");
      }
    }
  }

 private:
  static constexpr const char* kLine = "LINE";

  // When the header, split at another common delimiter, names more fields than it does: the
  // advice to give that delimiter. Empty otherwise.
  std::string otherDelimiterNaming(const std::vector<std::string>& names) const {
    if (!csv_) return "";
    std::string line;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) line += delimiter_;
      line += names[i];
    }
    const auto named = [&](char delimiter) {
      std::size_t count = 0;
      std::size_t position = 0;
      for (std::size_t at = 0; at <= line.size(); ++position) {
        const std::size_t end = std::min(line.find(delimiter, at), line.size());
        if (fields_.match(std::string_view(line).substr(at, end - at), position).field) ++count;
        at = end + 1;
      }
      return std::pair{count, position};
    };
    const std::size_t now = named(delimiter_).first;
    for (const char other : {';', '\t', '|', ','}) {
      if (other == delimiter_) continue;
      const auto [count, columns] = named(other);
      if (columns > 1 && count > now && count * 2 > columns) {
        return "with " + delimiterOption(other) + " its columns name fields";
      }
    }
    return "";
  }

  // The field `name` names, or none when --ignore-extra leaves it out. Throws Failure. `column`
  // is the number of a header's column, or none for a key.
  std::optional<std::size_t> matchOrRefuse(const RowReader& reader, const std::string& name,
                                           std::size_t position) const {
    const FieldColumns::Match m = fields_.match(name, position);
    if (m.field) return m.field;
    const std::string quoted = "\"" + shownInputName(name) + "\"";
    const std::string subject = json_
                                    ? "key " + quoted
                                    : "column " + std::to_string(position + 1) + " of the header" +
                                          (foldedName(name).empty() ? "" : ", " + quoted + ",");
    if (m.candidates.size() > 1) {
      std::string numbers;
      for (const std::size_t i : m.candidates) {
        numbers += (numbers.empty() ? "" : " or ") + std::to_string(i + 1);
      }
      throw placedFailure(reader.name(), reader.line(),
                          subject + " could be field " + numbers +
                              " (their names differ only in case or blanks); give the exact "
                              "name; nothing was imported");
    }
    if (ignoreExtra_ && delimiterHint_.empty()) return std::nullopt;
    const bool unnamed = !json_ && foldedName(name).empty();
    throw placedFailure(
        reader.name(), reader.line(),
        subject + (unnamed ? " has no name (" : " names no field (") + fields_.listed(json_) +
            (delimiterHint_.empty() ? "; or use --ignore-extra)" : "); " + delimiterHint_) +
            "; nothing was imported");
  }

  void placeKeys(const RowReader& reader, const std::vector<std::string>& keys,
                 std::vector<std::optional<std::size_t>>& out) {
    if (keys != lastKeys_) {
      lastKeys_ = keys;
      lastFields_.assign(keys.size(), std::nullopt);
      // find's key LINE; a field named so is then "FIELD n".
      const bool findsLine =
          !fieldNamedLine_ ||
          std::find(keys.begin(), keys.end(), "FIELD " + std::to_string(*fieldNamedLine_ + 1)) !=
              keys.end();
      std::array<std::optional<std::size_t>, kFieldCount> keyOf{};
      bool any = false;
      for (std::size_t i = 0; i < keys.size(); ++i) {
        try {
          if (keys[i] == kLine && findsLine) continue;
          const auto m = matchOrRefuse(reader, keys[i], i);
          if (!m) continue;
          if (keyOf[*m]) {
            const std::string& first = keys[*keyOf[*m]];
            const std::string said = first == keys[i]
                                         ? "key \"" + shownInputName(keys[i]) + "\" given twice"
                                         : "keys \"" + shownInputName(first) + "\" and \"" +
                                               shownInputName(keys[i]) + "\" both name field " +
                                               std::to_string(*m + 1);
            throw placedFailure(reader.name(), reader.line(), said + "; nothing was imported");
          }
          keyOf[*m] = i;
          lastFields_[i] = m;
          any = true;
        } catch (...) {
          lastKeys_.clear();  // the next row's keys are placed afresh
          throw;
        }
      }
      if (!any && !keys.empty()) {
        lastKeys_.clear();
        throw placedFailure(reader.name(), reader.line(),
                            "no key of the object names a field (" + fields_.listed(true) +
                                "); nothing was imported");
      }
    }
    out = lastFields_;
  }

  FieldColumns fields_;
  std::array<std::string, kFieldCount> names_;  // as a header names them
  bool json_;
  bool csv_;
  char delimiter_;
  bool byPosition_;
  bool ignoreExtra_;
  std::optional<std::size_t> fieldNamedLine_;
  std::string delimiterHint_;
  std::vector<std::optional<std::size_t>> headerFields_;
  bool identity_ = false;  // the header is the field names in order
  std::vector<std::string> lastKeys_;
  std::vector<std::optional<std::size_t>> lastFields_;
};

// What import does with the text of the values: characters the table lacks, commas.
struct TextRules {
  Substitutes substitutes;
  std::optional<char> comma;  // the byte a comma becomes
  long long replaced = 0;
  long long rowsReplaced = 0;
};

// One row as a record line with its CR LF, or a Failure naming the line and column.
void appendRecordLine(std::string& out, const RowReader& reader, Columns& columns,
                      const std::vector<std::string>& values, const std::vector<std::string>& keys,
                      std::vector<std::optional<std::size_t>>& fields, TextRules& rules,
                      Record& record) {
  for (auto& answer : record) answer.clear();
  columns.place(reader, values, keys, fields);
  const long long before = rules.replaced;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!fields[i]) continue;
    const std::size_t field = *fields[i];
    std::string& answer = record[field];
    const auto column = [&] {
      return "column " + std::to_string(i + 1) + " (field " + std::to_string(field + 1) + "): ";
    };
    auto refusal = lossless::appendBytes(answer, values[i]);
    if (refusal && !refusal->notUtf8) {
      // Composed as NFC first: a letter and its separate accent may be one the table has.
      answer.clear();
      refusal = appendSubstituted(answer, values[i], rules.substitutes, rules.replaced);
    }
    if (refusal) {
      const bool advise = refusal->notUtf8 && !reader.decoded();
      throw placedFailure(
          reader.name(), reader.line(),
          column() + "character " + std::to_string(refusal->character) + ": " + refusal->reason +
              (advise ? std::string(" (") + kEncodingAdvice + ")" : "") + "; nothing was imported");
    }
    if (rules.comma) {
      for (char& c : answer) {
        if (c == ',') {
          c = *rules.comma;
          ++rules.replaced;
        }
      }
    }
    if (const std::string problem = answerProblem(answer); !problem.empty()) {
      throw placedFailure(reader.name(), reader.line(),
                          column() + problem + "; nothing was imported");
    }
  }
  if (rules.replaced != before) ++rules.rowsReplaced;
  out += recordLine(record);
  out += "\r\n";
}

// The bytes of a replacement given as `option` CHAR: one character of the table, or none,
// that an answer can hold. Throws Failure.
std::string replacementBytes(const char* option, const std::string& utf8) {
  std::string bytes;
  const std::string what = std::string(option) + " \"" + shownName(utf8) + "\": ";
  if (const auto refusal = lossless::appendBytes(bytes, utf8)) {
    throw Failure(what + refusal->reason);
  }
  if (bytes.size() > 1) throw Failure(what + "give one character (or none)");
  if (!answerProblem(bytes).empty()) throw Failure(what + "no answer can hold it");
  return bytes;
}

// The number of lines of the open file (its LF count, plus one for a last line without one).
long long countLines(int fd, const std::string& name) {
  long long lines = 0;
  long long offset = 0;
  std::vector<char> buffer(1 << 20);
  char last = '\n';
  for (;;) {
    const std::size_t n = readAt(fd, buffer.data(), buffer.size(), offset, "cannot read", name);
    if (n == 0) break;
    lines += std::count(buffer.data(), buffer.data() + n, '\n');
    last = buffer[n - 1];
    offset += static_cast<long long>(n);
  }
  return lines + (last != '\n' ? 1 : 0);
}

struct ImportOptions {
  CommonOptions common;
  DatabaseNames files;
  std::string format = "csv";
  std::string input = "-";
  bool noHeader = false;
  bool ignoreExtra = false;
  bool translit = false;
  std::string replace;
  std::string comma;
  std::string delimiter;
  std::string encoding;
  CLI::Option* delimiterOption = nullptr;
  CLI::Option* replaceOption = nullptr;
  CLI::Option* commaOption = nullptr;
};

// The delimiter and the encoding of the input. Throws Failure.
ReadOptions readOptions(const ImportOptions& options, Format format) {
  ReadOptions read;
  if (options.delimiterOption->count() > 0) {
    const std::string& d = options.delimiter;
    const std::string what = "--delimiter \"" + shownName(d) + "\"";
    if (format != Format::Csv) throw Failure(what + ": a delimiter is for CSV (--format csv)");
    if (d == "tab" || d == "\\t" || d == "\t") {
      read.delimiter = '\t';
    } else if (d.size() == 1 && d[0] != '"' && d[0] != '\r' && d[0] != '\n' &&
               static_cast<unsigned char>(d[0]) < 0x80) {
      read.delimiter = d[0];
    } else {
      throw Failure(what + ": give one ASCII character (not a quote or line end), or tab");
    }
  }
  std::string folded;
  for (const char c : options.encoding) {
    if (c != '-' && c != '_') folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  if (folded != "utf8") read.encoding = options.encoding;
  return read;
}

int runImport(const ImportOptions& options) {
  const std::string& fieldFile = options.files.fieldFile;
  const std::string& answerFile = options.files.answerFile;
  OpenFile field(Mode::Input, fieldFile, "field file");
  const FieldNames names = readNames(field);
  // json is an array of objects or JSON Lines, as its first byte says; so is jsonl.
  const Format format = formatNamed(options.format == "json" ? "jsonl" : options.format);
  const ReadOptions read = readOptions(options, format);
  TextRules rules;
  rules.substitutes.translit = options.translit;
  if (options.replaceOption->count() > 0) {
    rules.substitutes.replacement = replacementBytes("--replace", options.replace);
  }
  if (options.commaOption->count() > 0) {
    const std::string bytes = replacementBytes("--comma", options.comma);
    if (bytes.empty()) throw Failure("--comma \"\": give the character a comma becomes");
    rules.comma = bytes[0];
  }

  // First every row, checked and turned into record lines, into a scratch file that no name
  // holds, so nothing of it stays behind.
  Input input(options.input);
  const auto unchangedOnFault = [](const auto& step) {
    try {
      step();
    } catch (const Fault& e) {
      throw unchanged(e);
    }
  };
  TempFile scratch;
  unchangedOnFault([&] { scratch = TempFile::beside(filePathOf(answerFile), kImportPurpose); });
  scratch.removeName();

  RowReader reader(format, input.fd(), input.name(), read);
  Columns columns(names, format, options.noHeader, options.ignoreExtra, read.delimiter);
  std::vector<std::string> values;
  std::vector<std::string> keys;
  if (columns.readsHeader() && reader.next(values, keys)) columns.header(reader, values);
  std::string lines;
  Record record;
  std::vector<std::optional<std::size_t>> fields;
  long long rows = 0;
  long long scratchSize = 0;
  while (reader.next(values, keys)) {
    if (rows == 0 && options.noHeader) columns.refuseHeader(reader, values);
    appendRecordLine(lines, reader, columns, values, keys, fields, rules, record);
    ++rows;
    if (lines.size() >= (1 << 20)) {
      unchangedOnFault([&] { writeAll(scratch.fd(), lines, answerFile); });
      scratchSize += static_cast<long long>(lines.size());
      lines.clear();
    }
  }
  unchangedOnFault([&] { writeAll(scratch.fd(), lines, answerFile); });
  scratchSize += static_cast<long long>(lines.size());
  if (rows == 0) {
    std::fprintf(stderr, "quill: no rows to import; the answer file stays as it was\n");
    return kDone;
  }

  // Then the answer file, under the lock from the read of its old bytes to the rename.
  AnswerRewrite rewrite(answerFile, true, {field.descriptor(), fieldFile});
  const long long size = fileSize(rewrite.oldFile());
  if (size > 0) {
    char last = 0;
    std::size_t n = 0;
    unchangedOnFault(
        [&] { n = readAt(rewrite.oldFile(), &last, 1, size - 1, "cannot read", answerFile); });
    if (n == 0) throw unchanged(endedEarly(answerFile));
    if (last != '\n') {
      throw placedFailure(answerFile, countLines(rewrite.oldFile(), answerFile),
                          "the last line has no line end, as after a cut-off write (byte " +
                              std::to_string(size) + "); mend it before an import");
    }
  }
  rewrite.complete(
      [&] {
        copyRange(rewrite.oldFile(), 0, size, rewrite.newFile(), answerFile, answerFile);
        copyRange(scratch.fd(), 0, scratchSize, rewrite.newFile(), answerFile, answerFile);
      },
      false);
  if (rules.replaced > 0) {
    const auto plural = [](long long n, const char* word) {
      return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
    };
    std::fprintf(stderr, "quill: %s replaced in %s\n", plural(rules.replaced, "character").c_str(),
                 plural(rules.rowsReplaced, "row").c_str());
  }
  return kDone;
}

}  // namespace

Command addImport(CLI::App& app) {
  auto options = std::make_shared<ImportOptions>();
  CLI::App* sub = addSubcommand(
      app, "import", "Add rows (as export writes) as records, all or nothing", options->common);
  addDatabaseArguments(sub, options->files);
  sub->add_option("FILE", options->input, "The rows; - (default) for standard input");
  static const std::vector<std::string> kFormats = {"csv", "tsv", "tsv-escaped", "jsonl", "json"};
  sub->add_option("--format", options->format, "csv (default), tsv, tsv-escaped, jsonl or json")
      ->transform(CLI::IsMember(kFormats, CLI::ignore_case));
  options->delimiterOption = sub->add_option("--delimiter", options->delimiter,
                                             "CSV's delimiter (,): such as ; or | or tab");
  options->delimiterOption->type_name("CHAR");
  sub->add_option("--encoding", options->encoding,
                  "The input's encoding (UTF-8), as iconv names it")
      ->type_name("NAME");
  sub->add_flag("--no-header", options->noHeader,
                "No header row: values by position (jsonl: in key order)");
  sub->add_flag("--ignore-extra", options->ignoreExtra,
                "Leave out columns (jsonl: keys) that name no field");
  sub->add_flag("--translit", options->translit,
                "A character code page 437 lacks: its nearest spelling");
  options->replaceOption = sub->add_option("--replace", options->replace,
                                           "A character code page 437 lacks becomes CHAR");
  options->replaceOption->type_name("CHAR");
  options->commaOption =
      sub->add_option("--comma", options->comma, "A comma in a value becomes CHAR");
  options->commaOption->type_name("CHAR");
  return {sub, [options] { return runImport(*options); }};
}

}  // namespace quill::cli
