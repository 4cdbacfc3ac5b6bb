// quill remove: the records at the lines given, or those matching --where, found in one pass
// over the locked answer file, then the file rewritten without them.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <vector>

#include "commands/command.h"
#include "core/condition.h"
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

// Drops whole lines from the answer file, chosen by line number or by the conditions of --where.
// addRemove binds the command line to one shared RemoveOptions, and its callback passes that to
// runRemove. The loop there only notes the byte range of each chosen line; the ranges go to
// writeNew after the last line has been read and the numbers checked against it. A dry run takes
// the same path, but prints the chosen records as CSV and returns before the rewrite.
struct RemoveOptions {
  CommonOptions common;
  DatabaseNames files;
  RewriteOptions rewrite;
  std::vector<long long> lines;
  QueryOptions query;  // conditions from --where
};

int runRemove(const RemoveOptions& removeOptions) {
  const std::string& fieldFile = removeOptions.files.fieldFile;
  const std::string& answerFile = removeOptions.files.answerFile;
  const std::vector<long long>& lineNumbers = removeOptions.lines;
  const QueryOptions& query = removeOptions.query;
  const RewriteOptions& options = removeOptions.rewrite;
  OpenFile field(Mode::Input, fieldFile, "field file");
  const FieldNames names = readNames(field);
  std::optional<Matcher> match;
  if (!query.conditions.empty()) {
    match.emplace(names, query.conditions, query.any, query.regex, "the value of --where");
  }
  const std::set<long long> wanted(lineNumbers.begin(), lineNumbers.end());

  Source source;
  openSource(source, answerFile, options.dryRun, field.descriptor(), fieldFile);
  const long long size = fileSize(source.fd());
  Progress progress(size, removeOptions.common.quiet);
  std::optional<Output> out;
  std::optional<RowWriter> writer;
  if (options.dryRun) {
    out.emplace("-");
    writer.emplace(Format::Csv, names, true, *out);
    writer->header();
  }

  RecordLines lines(source.fd(), answerFile, match ? std::max(1, match->fieldsRead()) : kFieldCount,
                    kMaxItemBytes);
  RecordLine line;
  std::vector<Change> removed;
  long long lastLine = 0;
  while (lines.next(line)) {
    lastLine = line.number;
    progress.update(line.nextOffset);
    bool remove;
    if (match) {
      if (!line.isRecord()) notARecord(answerFile, line);
      remove = match->matches(line.items);
    } else {
      // There is no isRecord() check here, so a number can also remove a line that is not a
      // record.
      remove = wanted.count(line.number) != 0;
    }
    if (!remove) continue;
    // The range ends where the next line starts, so the line end goes too. One forward pass leaves
    // the ranges in file order.
    removed.push_back(Change{line.offset, line.nextOffset, {}});
    if (!writer) continue;
    if (line.isRecord()) {
      // With --where the line was split only as far as the conditions read; the row needs all its
      // items.
      splitItems(line);
      writer->row(line.number, line.items);
    } else {
      // Rows already buffered must come out before this message, or the two streams would disagree
      // with the file's order.
      out->flush();
      std::fprintf(stderr, "%s:%lld: would remove this line of %lld item%s\n",
                   shownName(answerFile).c_str(), line.number, line.itemCount,
                   line.itemCount == 1 ? "" : "s");
    }
  }
  if (!wanted.empty() && *wanted.rbegin() > lastLine) {
    noSuchLine(answerFile, *wanted.rbegin(), lastLine);
  }
  if (out) {
    out->commit();
    return kDone;
  }
  if (removed.empty()) {
    std::fprintf(stderr, "quill: no record matches; the answer file stays as it was\n");
    return kDone;
  }
  writeNew(*source.rewrite, removed, size, options);
  return kDone;
}

}  // namespace

Command addRemove(CLI::App& app) {
  auto options = std::make_shared<RemoveOptions>();
  CLI::App* sub = addSubcommand(
      app, "remove", "Remove the records at LINEs, or those matching --where", options->common);
  addDatabaseArguments(sub, options->files);
  CLI::Option* lines =
      sub->add_option("LINE", options->lines, "Line numbers")->check(countingNumber());
  CLI::Option* where =
      addWhereOption(sub, options->query, "The records find gives for CONDITION (repeatable)");
  lines->excludes(where);
  addConditionFlags(sub, options->query);
  addRewriteFlags(sub, options->rewrite);
  // The callback's copy of the shared pointer keeps the options alive after addRemove returns;
  // CLI11 writes the parsed values into them later.
  return {sub, [options] {
            if (options->lines.empty() && options->query.conditions.empty()) {
              throw Failure("remove needs the LINEs to remove or --where CONDITION");
            }
            return runRemove(*options);
          }};
}

}  // namespace quill::cli
