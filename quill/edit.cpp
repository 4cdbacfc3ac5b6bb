// quill edit and quill remove: the changed or removed lines found in one pass over the locked
// answer file, then a new file copied from the old one around them and put in its place.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <vector>

#include "commands.h"
#include "database.h"
#include "failure.h"
#include "fields.h"
#include "item_limit.h"
#include "progress.h"
#include "records.h"
#include "rewrite.h"
#include "rows_out.h"
#include "safe_write.h"

namespace quill::cli {
namespace {

// One line of the old file that the new one has otherwise: `replacement` (a whole line with its
// line end) instead of bytes [from, to), or nothing.
struct Change {
  long long from = 0;
  long long to = 0;
  std::string replacement;
};

// The answer file as the command reads it: locked for a rewrite, or just open for a dry run.
struct Source {
  // openSource fills exactly one of the two. fd() falls back to `plain` without a test, so it may
  // be called only after openSource.
  std::optional<AnswerRewrite> rewrite;
  std::optional<OpenFile> plain;
  int fd() const { return rewrite ? rewrite->oldFile() : plain->descriptor(); }
};

void openSource(Source& source, const std::string& answerFile, bool dryRun, int fieldFd,
                const std::string& fieldFile) {
  if (dryRun) {
    source.plain.emplace(Mode::Input, answerFile, "answer file");
  } else {
    source.rewrite.emplace(answerFile, false);
  }
  // Checked as soon as both descriptors exist, in a dry run too, and before any caller reads a
  // line or writes to the new file.
  requireTwoFiles(fieldFd, source.fd(), fieldFile, answerFile);
}

// Writes the new file: the old bytes around the changes, which are in file order.
void writeNew(AnswerRewrite& rewrite, const std::vector<Change>& changes, long long size,
              const RewriteOptions& options) {
  // `at` is the first old byte not yet dealt with. With one change over [10, 20) in a file of 50
  // bytes, bytes 0 to 9 are copied, the replacement is written, and bytes 20 to 49 follow. Changes
  // out of order or overlapping would make a length negative.
  long long at = 0;
  for (const Change& change : changes) {
    copyRange(rewrite.oldFile(), at, change.from - at, rewrite.newFile(), rewrite.name(),
              rewrite.name());
    writeAll(rewrite.newFile(), change.replacement, rewrite.name());
    at = change.to;
  }
  copyRange(rewrite.oldFile(), at, size - at, rewrite.newFile(), rewrite.name(), rewrite.name());
  // The commit comes last, once the whole new file is written; a failure in any copy or write
  // above leaves by exception before it.
  rewrite.commit(!options.noBackup);
}

[[noreturn]] void noSuchLine(const std::string& answerFile, long long line, long long count) {
  throw Failure("the answer file \"" + shownName(answerFile) + "\" has no line " +
                std::to_string(line) + ": it has " + std::to_string(count) + " line" +
                (count == 1 ? "" : "s") + "; nothing was changed");
}

}  // namespace

int runEdit(const std::string& fieldFile, const std::string& answerFile, long long lineNumber,
            const std::vector<std::string>& assignments, const RewriteOptions& options,
            const CommonOptions& common) {
  OpenFile field(Mode::Input, fieldFile, "field file");
  const FieldNames names = readNames(field);
  std::vector<Assignment> changes;
  // Parsed before the answer file is opened, so a wrong assignment ends the command before the
  // rewrite begins.
  for (const std::string& a : assignments) changes.push_back(parseAssignment(names, a));

  Source source;
  openSource(source, answerFile, options.dryRun, field.descriptor(), fieldFile);
  const long long size = fileSize(source.fd());
  Progress progress(size, common.quiet);
  RecordLines lines(source.fd(), answerFile, kFieldCount, kMaxItemBytes);
  RecordLine line;
  std::optional<Change> change;
  Record record;
  while (lines.next(line)) {
    progress.update(line.nextOffset);
    // Lines before the wanted one are passed over without a check that they are records; only the
    // line to be edited must be one.
    if (line.number != lineNumber) continue;
    if (!line.isRecord()) notARecord(answerFile, line);
    for (std::size_t i = 0; i < kFieldCount; ++i) record[i] = line.items[i];
    // Applied in the order given, so the last of several assignments to one field wins.
    for (const Assignment& a : changes) record[static_cast<std::size_t>(a.field)] = a.value;
    // recordLine gives no line end, so CR LF is added here. The edited line ends that way whatever
    // its old end was.
    change = Change{line.offset, line.nextOffset, recordLine(record) + "\r\n"};
    // The rest of the file needs no reading as lines; writeNew copies it as bytes up to `size`.
    break;
  }
  if (!change) noSuchLine(answerFile, lineNumber, line.number);

  if (options.dryRun) {
    Output out("-");
    RowWriter writer(Format::Csv, names, true, out);
    writer.header();
    Items items;
    for (std::size_t i = 0; i < kFieldCount; ++i) items[i] = record[i];
    writer.row(lineNumber, items);
    out.commit();
    return kDone;
  }
  writeNew(*source.rewrite, {*change}, size, options);
  return kDone;
}

int runRemove(const std::string& fieldFile, const std::string& answerFile,
              const std::vector<long long>& lineNumbers, const std::string& where,
              const RewriteOptions& options, const CommonOptions& common) {
  OpenFile field(Mode::Input, fieldFile, "field file");
  const FieldNames names = readNames(field);
  std::optional<Assignment> match;
  if (!where.empty()) {
    match = parseMatch(names, where, [](int) { return "the value of --where"; });
  }
  // As a set, a line number given twice counts once, and the largest is at the end for the check
  // after the pass.
  const std::set<long long> wanted(lineNumbers.begin(), lineNumbers.end());

  Source source;
  openSource(source, answerFile, options.dryRun, field.descriptor(), fieldFile);
  const long long size = fileSize(source.fd());
  Progress progress(size, common.quiet);
  std::optional<Output> out;
  std::optional<RowWriter> writer;
  if (options.dryRun) {
    out.emplace("-");
    writer.emplace(Format::Csv, names, true, *out);
    writer->header();
  }

  // With a match, lines are split only as far as its field: for field index 2, three items.
  // splitItems does the rest for the rows that are shown.
  RecordLines lines(source.fd(), answerFile, match ? match->field + 1 : kFieldCount, kMaxItemBytes);
  RecordLine line;
  std::vector<Change> removed;
  long long lastLine = 0;
  while (lines.next(line)) {
    lastLine = line.number;
    progress.update(line.nextOffset);
    bool remove;
    if (match) {
      // A match needs an answer to compare, so a line that is not a record stops the command.
      // Removal by number has no such check, so it can take out a malformed line.
      if (!line.isRecord()) notARecord(answerFile, line);
      remove = line.items[static_cast<std::size_t>(match->field)] == match->value;
    } else {
      remove = wanted.count(line.number) != 0;
    }
    if (!remove) continue;
    // The pass runs forward, so the changes come in the file order writeNew relies on. The empty
    // replacement makes it skip the line.
    removed.push_back(Change{line.offset, line.nextOffset, {}});
    if (!writer) continue;
    if (line.isRecord()) {
      splitItems(line);
      writer->row(line.number, line.items);
    } else {
      // Rows still buffered go out first, so that this message on standard error appears after the
      // rows of earlier lines.
      out->flush();
      std::fprintf(stderr, "%s:%lld: would remove this line of %lld items\n",
                   shownName(answerFile).c_str(), line.number, line.itemCount);
    }
  }
  if (!wanted.empty() && *wanted.rbegin() > lastLine) {
    noSuchLine(answerFile, *wanted.rbegin(), lastLine);
  }
  if (out) {
    out->commit();
    return kDone;
  }
  // Returning before writeNew means no commit, so a pass that found nothing does not replace the
  // file.
  if (removed.empty()) {
    std::fprintf(stderr, "quill: no record matches; the answer file stays as it was\n");
    return kDone;
  }
  writeNew(*source.rewrite, removed, size, options);
  return kDone;
}

}  // namespace quill::cli
