// quill import: rows checked and turned into record lines in a scratch file first, then the
// answer file rewritten under the lock as the old bytes followed by the new records.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "commands.h"
#include "cp437.h"
#include "database.h"
#include "failure.h"
#include "fault.h"
#include "fields.h"
#include "lossless.h"
#include "open_flags.h"
#include "records.h"
#include "rewrite.h"
#include "rows_in.h"
#include "safe_write.h"

namespace quill::cli {
namespace {

// The input named on the command line: "-" is standard input; anything else is opened as it is
// (a pipe or a device too).
class Input {
 public:
  explicit Input(const std::string& name) : name_(name == "-" ? "(standard input)" : name) {
    if (name == "-") return;
    do {
      fd_ = ::open(name.c_str(), O_RDONLY | kOpenBaseFlags | O_NOCTTY);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throw systemFault("cannot open", name, errno);
  }
  ~Input() {
    if (fd_ > 0) ::close(fd_);
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  int fd() const { return fd_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  int fd_ = 0;
};

// Places each value of a row in its field: by position, or by the key export gives the field.
class Columns {
 public:
  Columns(const FieldNames& names, bool byKey) : keys_(jsonKeys(names)), byKey_(byKey) {}

  // The field of value `i` of a row with `keys`. Throws Failure.
  std::size_t fieldOf(const RowReader& reader, const std::vector<std::string>& keys,
                      std::size_t i) const {
    if (!byKey_) return i;
    const auto it = std::find(keys_.begin(), keys_.end(), keys[i]);
    if (it == keys_.end()) {
      throw placedFailure(reader.name(), reader.line(),
                          "key \"" + shownName(keys[i]) +
                              "\" is not one quill export writes for this " +
                              "field file; nothing was imported");
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (keys[j] == keys[i]) {
        throw placedFailure(reader.name(), reader.line(),
                            "key \"" + shownName(keys[i]) + "\" given twice; nothing was imported");
      }
    }
    return static_cast<std::size_t>(it - keys_.begin());
  }

 private:
  std::array<std::string, kFieldCount> keys_;
  bool byKey_;
};

// Refuses a header row other than the one export writes (trailing empty names may be missing,
// as spreadsheets drop empty cells at the end of a row).
void checkHeader(const RowReader& reader, const FieldNames& names,
                 const std::vector<std::string>& header) {
  const auto expected = headerNames(names);
  // The names as the screens show them, so that no byte of them is a control code.
  const auto shown = [&](std::size_t i) { return cp437::toDisplay(names[i]); };
  bool same = header.size() <= kFieldCount;
  for (std::size_t i = 0; same && i < kFieldCount; ++i) {
    same = i < header.size() ? header[i] == expected[i] : expected[i].empty();
  }
  if (!same) {
    std::string want;
    for (std::size_t i = 0; i < kFieldCount; ++i) want += (i ? "|" : "") + shown(i);
    throw placedFailure(reader.name(), reader.line(),
                        "the header row is not the field names as quill export writes them (" +
                            want + "; or use --no-header); nothing was imported");
  }
}

// One row as a record line with its CR LF, or a Failure naming the line and column.
void appendRecordLine(std::string& out, const RowReader& reader, const Columns& columns,
                      const std::vector<std::string>& values, const std::vector<std::string>& keys,
                      Record& record) {
  for (auto& answer : record) answer.clear();
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::size_t field = columns.fieldOf(reader, keys, i);
    std::string& answer = record[field];
    const auto column = [&] {
      return "column " + std::to_string(i + 1) + " (field " + std::to_string(field + 1) + "): ";
    };
    if (const auto refusal = lossless::appendBytes(answer, values[i])) {
      throw placedFailure(reader.name(), reader.line(),
                          column() + "character " + std::to_string(refusal->character) + ": " +
                              refusal->reason + "; nothing was imported");
    }
    if (const std::string problem = answerProblem(answer); !problem.empty()) {
      throw placedFailure(reader.name(), reader.line(),
                          column() + problem + "; nothing was imported");
    }
  }
  out += recordLine(record);
  out += "\r\n";
}

// The number of lines of the open file (its LF count, plus one for a last line without one).
long long countLines(int fd, const std::string& name) {
  long long lines = 0;
  long long offset = 0;
  std::vector<char> buffer(1 << 20);
  char last = '\n';
  for (;;) {
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw systemFault("cannot read", name, errno);
    }
    if (n == 0) break;
    lines += std::count(buffer.data(), buffer.data() + n, '\n');
    last = buffer[static_cast<std::size_t>(n - 1)];
    offset += n;
  }
  return lines + (last != '\n' ? 1 : 0);
}

}  // namespace

int runImport(const std::string& fieldFile, const std::string& answerFile,
              const ImportOptions& options, const CommonOptions&) {
  OpenFile field(Mode::Input, fieldFile, "field file");
  const FieldNames names = readNames(field);
  const Format format = formatNamed(options.format);

  // First every row, checked and turned into record lines, into a scratch file that no name
  // holds, so nothing of it stays behind.
  Input input(options.input);
  TempFile scratch = createTempBeside(answerFile, "import");
  ::unlink(scratch.path.c_str());
  struct ScratchCloser {
    int fd;
    ~ScratchCloser() { ::close(fd); }
  } closer{scratch.fd};

  RowReader reader(format, input.fd(), input.name());
  const Columns columns(names, format == Format::Jsonl && !options.noHeader);
  std::vector<std::string> values;
  std::vector<std::string> keys;
  if (format != Format::Jsonl && !options.noHeader && reader.next(values, keys)) {
    checkHeader(reader, names, values);
  }
  std::string lines;
  Record record;
  long long rows = 0;
  long long scratchSize = 0;
  while (reader.next(values, keys)) {
    appendRecordLine(lines, reader, columns, values, keys, record);
    ++rows;
    if (lines.size() >= (1 << 20)) {
      writeAll(scratch.fd, lines, answerFile);
      scratchSize += static_cast<long long>(lines.size());
      lines.clear();
    }
  }
  writeAll(scratch.fd, lines, answerFile);
  scratchSize += static_cast<long long>(lines.size());
  if (rows == 0) {
    std::fprintf(stderr, "quill: no rows to import; the answer file stays as it was\n");
    return kDone;
  }

  // Then the answer file, under the lock from the read of its old bytes to the rename.
  AnswerRewrite rewrite(answerFile, true);
  requireTwoFiles(field.descriptor(), rewrite.oldFile(), fieldFile, answerFile);
  const long long size = fileSize(rewrite.oldFile());
  if (size > 0) {
    char last = 0;
    if (::pread(rewrite.oldFile(), &last, 1, size - 1) != 1) {
      throw systemFault("cannot read", answerFile, errno);
    }
    if (last != '\n') {
      throw placedFailure(answerFile, countLines(rewrite.oldFile(), answerFile),
                          "the last line has no line end, as after a cut-off write (byte " +
                              std::to_string(size) + "); mend it before an import");
    }
  }
  copyRange(rewrite.oldFile(), 0, size, rewrite.newFile(), answerFile, answerFile);
  copyRange(scratch.fd, 0, scratchSize, rewrite.newFile(), answerFile, answerFile);
  rewrite.commit(false);
  return kDone;
}

}  // namespace quill::cli
