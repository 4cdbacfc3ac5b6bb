// quill stats: what the answers of fields say as numbers (counted, empty, not numbers, least,
// greatest, sum, mean, median, quartiles), for all the records the conditions keep or per
// answer of a --by field; for people, or as rows.
#include "core/stats.h"

#include <algorithm>
#include <cstdio>

#include "commands/command.h"
#include "core/failure.h"
#include "core/fields.h"
#include "core/record_sort.h"
#include "core/summary_rows.h"
#include "core/text_table.h"

namespace quill::cli {
namespace {

// Sums up the answers of one or more fields and prints ten figures for each pair of field and
// group. runStats splits the words into fields and conditions, lets statsOf do the reading and
// reckoning, then hands the same request and result to writeTable for people or to writeRows for
// programs. Both writers go through the fields first and the groups within each, and both take
// their figures from figuresOf, whose order must stay that of kFigures.
constexpr std::size_t kWidestAnswer = 30;

struct StatsOptions {
  CommonOptions common;
  DatabaseNames files;
  std::vector<std::string> words;  // FIELD... then CONDITION...
  QueryOptions query;
  std::string by;
  std::string format;
};

// The order is fixed by position: writeTable overwrites figures 3 (MIN) and 7 to 9 (MEDIAN, Q1,
// Q3) by index, so a figure put in or moved here must be followed in figuresOf and there.
const std::vector<std::string> kFigures = {"COUNT", "EMPTY", "NOT_NUMBERS", "MIN", "MAX",
                                           "SUM",   "MEAN",  "MEDIAN",      "Q1",  "Q3"};

// The ten figures of a field as text; an absent one empty.
std::vector<std::string> figuresOf(const FieldFigures& f) {
  const auto text = [](const std::optional<ExactDecimal>& d) { return d ? d->text() : ""; };
  return {std::to_string(f.count),
          std::to_string(f.empty),
          std::to_string(f.notNumbers),
          text(f.min),
          text(f.max),
          text(f.sum),
          text(f.mean),
          text(f.median),
          text(f.q1),
          text(f.q3)};
}

// Both kinds of output use this text: the table ends with it, while rows send it to stderr so that
// the data holds nothing but rows.
std::string leftOutNote() {
  return "The median and quartiles are left out: the numbers take more memory than "
         "QUILL_SORT_MEMORY (" +
         std::to_string(sortMemoryBound()) + " bytes) allows.";
}

void writeTable(std::string& out, const FieldNames& names, const StatsRequest& request,
                const Stats& stats) {
  const bool by = request.by >= 0;
  std::vector<std::vector<std::string>> table;
  std::vector<std::string> heading = {"FIELD"};
  if (by)
    heading.push_back(
        fieldHeading(names[static_cast<std::size_t>(request.by)], request.by, kWidestAnswer));
  for (const std::string& f : kFigures) heading.push_back(f == "NOT_NUMBERS" ? "NOT NUMBERS" : f);
  table.push_back(heading);
  // FIELD comes first, then the --by answer if there is one. MIN is three columns after the first
  // figure: column 4 without --by, column 5 with it.
  const std::size_t first = by ? 2 : 1;  // the first figure's column
  for (std::size_t k = 0; k < request.fields.size(); ++k) {
    for (const StatsGroup& g : stats.groups) {
      std::vector<std::string> row = {fieldHeading(
          names[static_cast<std::size_t>(request.fields[k])], request.fields[k], kWidestAnswer)};
      if (by) row.push_back(shownAnswer(g.answer, kWidestAnswer));
      // A group's fields stand in the order of request.fields, so k picks the same field in both.
      const FieldFigures& f = g.fields[k];
      std::vector<std::string> figures = figuresOf(f);
      // No least value means that the group has no number in this field, so the figures from MIN
      // on have nothing to show.
      if (!f.min) figures[3] = "no numbers";
      // Numbers were found but their median was not worked out: a dash tells this apart from a
      // field without numbers. writeRows leaves these cells empty instead.
      if (f.min && !f.median) figures[7] = figures[8] = figures[9] = "-";
      row.insert(row.end(), figures.begin(), figures.end());
      table.push_back(row);
    }
  }
  std::vector<std::size_t> widths(heading.size(), 0);
  // All rows are built before the first is printed, because a column's width depends on its widest
  // cell, the heading included.
  for (const auto& row : table) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (row[c] != "no numbers") widths[c] = std::max(widths[c], columnsOf(row[c]));
    }
  }
  for (const auto& row : table) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      // The column is checked as well as the text, since an answer of the --by field may itself
      // read "no numbers" and must not end its line.
      if (c > 0) line += "  ";
      // "no numbers" stands where the least would, across the empty columns after it.
      if (row[c] == "no numbers" && c == first + 3) {
        line += row[c];
        break;
      }
      line += padded(row[c], widths[c], c >= first);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  if (!stats.quantilesKept) out += leftOutNote() + "\n";
}

void writeRows(Output& out, Format format, const FieldNames& names, const StatsRequest& request,
               const Stats& stats) {
  const bool by = request.by >= 0;
  std::vector<std::string> columns = {"FIELD"};
  std::vector<std::string> reserved = kFigures;
  // The fixed column names are passed along when the --by column is named, as that field may
  // itself be called COUNT or FIELD.
  reserved.push_back("FIELD");
  if (by) {
    columns.push_back(fieldColumnNames(names, {request.by}, format, reserved).front());
  }
  columns.insert(columns.end(), kFigures.begin(), kFigures.end());
  SummaryRows rows(format, columns, out);
  for (std::size_t k = 0; k < request.fields.size(); ++k) {
    for (const StatsGroup& g : stats.groups) {
      // The cells must follow the order of columns above: field, --by answer if there is one, then
      // the ten figures. The flag is false for names and answers, true for figures.
      std::vector<SummaryCell> cells;
      // The field as a header names it (its bytes go through the lossless table).
      const std::string& name = names[static_cast<std::size_t>(request.fields[k])];
      // Field numbers count from 0 inside and from 1 for the reader: an unnamed field 4 is written
      // as FIELD 5.
      cells.push_back(
          {name.empty() ? "FIELD " + std::to_string(request.fields[k] + 1) : name, false});
      if (by) cells.push_back({g.answer, false});
      for (const std::string& figure : figuresOf(g.fields[k])) cells.push_back({figure, true});
      rows.row(cells);
    }
  }
}

int runStats(const StatsOptions& options) {
  Database db = openDatabase(options.files.fieldFile, options.files.answerFile);
  StatsRequest request;
  // A copy, because the options are const and the conditions found among the words are added to
  // it.
  QueryOptions query = options.query;
  splitFieldsAndConditions(db.names, options.words, "stats", request.fields, query.conditions);
  // FIELD is required on the command line, but the words given may all turn out to be conditions.
  if (request.fields.empty()) throw Failure("stats needs a FIELD whose answers to sum up");
  // Without --by the request keeps its default, which both writers test as by >= 0.
  if (!options.by.empty()) request.by = resolveField(db.names, options.by);
  const Matcher matcher(db.names, query.conditions, query.any, query.regex, "the value to find");
  request.quiet = options.common.quiet;
  const Format format = options.format.empty() ? Format::Report : formatNamed(options.format);

  // The memory bound concerns only the median and quartiles; quantilesKept tells whether they
  // fitted.
  const Stats stats =
      statsOf(db.answers->descriptor(), db.answerFile, matcher, request, sortMemoryBound());
  Output out("-");
  if (format == Format::Report) {
    writeTable(out.buffer(), db.names, request, stats);
  } else {
    writeRows(out, format, db.names, request, stats);
    if (!stats.quantilesKept) std::fprintf(stderr, "quill: %s\n", leftOutNote().c_str());
  }
  out.commit();
  return kDone;
}

}  // namespace

Command addStats(CLI::App& app) {
  auto options = std::make_shared<StatsOptions>();
  CLI::App* sub = addSubcommand(app, "stats", "Sum, mean, median, quartiles and more of fields",
                                options->common);
  addDatabaseArguments(sub, options->files);
  sub->add_option("FIELD", options->words, "FIELD... then CONDITIONs, as in find")
      ->type_name("FIELD")
      ->required();
  addConditionFlags(sub, options->query);
  sub->add_option("--by", options->by, "One row per answer of FIELD")->type_name("FIELD");
  addFormatOption(sub, options->format, "Rows (FIELD, COUNT, ... Q3) instead of the table");
  return {sub, [options] { return runStats(*options); }};
}

}  // namespace quill::cli
