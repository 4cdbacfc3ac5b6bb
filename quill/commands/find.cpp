// quill find: the records that the conditions take (all of them, or one with --any), as QXFIND
// reports them or as rows, in line order or sorted; or only their number.
#include "commands/command.h"
#include "core/failure.h"
#include "core/query.h"

namespace quill::cli {

namespace {

struct FindOptions {
  CommonOptions common;
  DatabaseNames files;
  QueryOptions query;
  std::string format;    // empty for the printer report's lines
  long long limit = -1;  // stop after this many matches; -1 for no limit
};

int runFind(const FindOptions& options) {
  Database db = openDatabase(options.files.fieldFile, options.files.answerFile);
  const QueryOptions& query = options.query;
  const Matcher matcher(db.names, query.conditions, query.any, query.regex, "the value to find");
  if (query.fields && options.format.empty()) {
    throw Failure("--fields picks the columns of rows: give --format csv, tsv or jsonl too");
  }
  const Format format = options.format.empty() ? Format::Report : formatNamed(options.format);
  Output out("-");
  RowWriter writer(format, db.names, true, out);
  if (query.fields) writer.selectFields(parseFieldList(db.names, *query.fields));
  if (!query.count) writer.header();
  long long matches = 0;
  try {
    matches = runQuery(db, query, matcher, {out, writer, options.limit, options.common.quiet, {}});
  } catch (...) {
    out.flush();  // the matches before the bad line stay printed
    throw;
  }
  out.commit();
  return matches > 0 ? kDone : kFound;
}

}  // namespace

Command addFind(CLI::App& app) {
  auto options = std::make_shared<FindOptions>();
  CLI::App* sub = addSubcommand(app, "find", "Print the records whose answers meet conditions",
                                options->common);
  addDatabaseArguments(sub, options->files);
  sub->add_option("CONDITION", options->query.conditions,
                  "FIELD=VALUE, !=, ~, ^, <, <=, >, >= (none: every record)")
      ->type_name("CONDITION");
  addConditionFlags(sub, options->query);
  addOrderOptions(sub, options->query);
  sub->add_flag("--count", options->query.count, "Print only the number of matches");
  addFormatOption(sub, options->format, "Rows (first column LINE) instead of reports");
  sub->add_option("--limit", options->limit, "Stop after N matches")->check(countingNumber());
  return {sub, [options] { return runFind(*options); }};
}

}  // namespace quill::cli
