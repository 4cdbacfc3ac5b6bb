// quill export: the records of the database (every one, or those --where takes) as rows,
// through the lossless table, in line order or sorted.
#include "commands/command.h"
#include "core/failure.h"
#include "core/query.h"
#include "core/rows_out.h"
#include "files/database.h"
#include "files/same_file.h"
#include "model/item_limit.h"

namespace quill::cli {
namespace {

// Refuses to write the rows over a file of the database itself.
void refuseDatabaseFile(const std::string& output, const Database& db) {
  // Both spellings mean standard output, which has no path to compare.
  if (output.empty() || output == "-") return;
  // Given the open descriptor rather than the answer file's name, so the test does not hang on how
  // either path is spelled.
  if (sameFile(db.answers->descriptor(), output)) {
    throw Failure("the output \"" + shownName(output) +
                  "\" is the answer file; nothing was written");
  }
  if (sameFile(db.field->descriptor(), output)) {
    throw Failure("the output \"" + shownName(output) +
                  "\" is the field file; nothing was written");
  }
}

struct ExportOptions {
  CommonOptions common;
  DatabaseNames files;
  std::string format = "csv";
  std::string output = "-";
  QueryOptions query;  // conditions from --where
};

int runExport(const ExportOptions& options) {
  const std::string& output = options.output;
  Database db = openDatabase(options.files.fieldFile, options.files.answerFile);
  const QueryOptions& query = options.query;
  // Conditions and format are settled before the output is opened, so a mistake in them leaves it
  // untouched.
  const Matcher matcher(db.names, query.conditions, query.any, query.regex, "the value of --where");
  const Format chosen = formatNamed(options.format);
  // Must stay ahead of the Output made from the same name.
  refuseDatabaseFile(output, db);
  Output out(output);
  // false leaves out the LINE column that find's rows begin with.
  RowWriter writer(chosen, db.names, false, out);
  // The columns have to be chosen before the header is written; without --fields the writer keeps
  // its own.
  if (query.fields) writer.selectFields(parseFieldList(db.names, *query.fields));
  writer.header();
  try {
    // -1 stands for no limit, as in find.
    runQuery(db, query, matcher, {out, writer, -1, options.common.quiet, {}});
  } catch (...) {
    // On standard output the rows before the failure are still shown. A named file gets no flush
    // and no commit, which keeps it all or nothing.
    if (output.empty() || output == "-") out.flush();
    throw;
  }
  out.commit();
  return kDone;
}

}  // namespace

Command addExport(CLI::App& app) {
  auto options = std::make_shared<ExportOptions>();
  CLI::App* sub = addSubcommand(
      app, "export", "Write the records in UTF-8 as CSV, TSV or JSON Lines", options->common);
  addDatabaseArguments(sub, options->files);
  addFormatOption(sub, options->format, "csv (default), tsv, tsv-escaped or jsonl", true);
  sub->add_option("-o,--output", options->output, "Write to FILE (all or nothing); - for stdout");
  // find takes its conditions as bare words instead, but both fill query.conditions, so one
  // Matcher serves the two.
  addWhereOption(sub, options->query, "The records meeting CONDITION, as in find (repeatable)");
  addConditionFlags(sub, options->query);
  addOrderOptions(sub, options->query);
  return {sub, [options] { return runExport(*options); }};
}

}  // namespace quill::cli
