// quill edit: the answers of one record changed, found in one pass over the locked answer file,
// then the file rewritten around that line.
#include <optional>
#include <vector>

#include "commands/command.h"
#include "core/failure.h"
#include "core/fields.h"
#include "core/progress.h"
#include "core/rows_out.h"
#include "files/answer_rules.h"
#include "files/database.h"
#include "files/line_changes.h"
#include "model/item_limit.h"

namespace quill::cli {
namespace {

// Replaces answers of one record and leaves the other lines as they are. The assignments are
// parsed against the field names first, so a bad one is refused before the answer file is opened.
// The lines are then read up to the wanted one, whose record is rebuilt in memory and becomes a
// single Change, placed by byte offsets. writeNew applies it through the same Source the offsets
// were read from; a dry run prints the record as a CSV row instead.
struct EditOptions {
  CommonOptions common;
  DatabaseNames files;
  RewriteOptions rewrite;
  long long line = 0;
  std::vector<std::string> assignments;  // FIELD=VALUE
};

int runEdit(const EditOptions& editOptions) {
  const std::string& fieldFile = editOptions.files.fieldFile;
  const std::string& answerFile = editOptions.files.answerFile;
  const long long lineNumber = editOptions.line;
  const RewriteOptions& options = editOptions.rewrite;
  OpenFile field(Mode::Input, fieldFile, "field file");
  const FieldNames names = readNames(field);
  std::vector<Assignment> changes;
  for (const std::string& a : editOptions.assignments) {
    changes.push_back(parseAssignment(names, a));
    // Inside the loop this index hides the open field file, also called `field`.
    const int field = changes.back().field;
    // The bound leaves out the assignment just added. Both vectors grow in step, so index i finds
    // the earlier text for the message.
    for (std::size_t i = 0; i + 1 < changes.size(); ++i) {
      if (changes[i].field == field) {
        throw Failure("field " + std::to_string(field + 1) + " is given two answers (\"" +
                      shownName(editOptions.assignments[i]) + "\" and \"" + shownName(a) +
                      "\"); nothing was changed");
      }
    }
  }

  Source source;
  openSource(source, answerFile, options.dryRun, field.descriptor(), fieldFile);
  const long long size = fileSize(source.fd());
  Progress progress(size, editOptions.common.quiet);
  RecordLines lines(source.fd(), answerFile, kFieldCount, kMaxItemBytes);
  RecordLine line;
  std::optional<Change> change;
  Record record;
  while (lines.next(line)) {
    progress.update(line.nextOffset);
    // Only the wanted line has to be a record; the ones before it are passed over whatever their
    // item count.
    if (line.number != lineNumber) continue;
    if (!line.isRecord()) notARecord(answerFile, line);
    for (std::size_t i = 0; i < kFieldCount; ++i) record[i] = line.items[i];
    // Laid over the old answers, so fields without an assignment keep theirs; 3=X sets record[2].
    for (const Assignment& a : changes) record[static_cast<std::size_t>(a.field)] = a.value;
    // The range runs to the start of the next line and so covers the old line end, which is why
    // the new text brings its own CR LF.
    change = Change{line.offset, line.nextOffset, recordLine(record) + "\r\n"};
    break;
  }
  // No change by now means the file ended before the wanted line.
  if (!change) noSuchLine(answerFile, lineNumber, line.number);

  // Returns before source.rewrite is dereferenced, which only a real edit needs to have set.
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

}  // namespace

Command addEdit(CLI::App& app) {
  auto options = std::make_shared<EditOptions>();
  CLI::App* sub =
      addSubcommand(app, "edit", "Change answers of the record at LINE", options->common);
  addDatabaseArguments(sub, options->files);
  // Required and checked to be at least 1, so the default 0, which no line has, does not reach
  // runEdit.
  sub->add_option("LINE", options->line, "The record's line number (as check and find print it)")
      ->required()
      ->check(countingNumber());
  // CLI11 fills positionals in the order they are declared, so this open-ended list has to come
  // last.
  sub->add_option("ANSWERS", options->assignments, "The new answers")
      ->type_name("FIELD=VALUE")
      ->required();
  addRewriteFlags(sub, options->rewrite);
  return {sub, [options] { return runEdit(*options); }};
}

}  // namespace quill::cli
