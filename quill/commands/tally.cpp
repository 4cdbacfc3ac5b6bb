// quill tally: how many records have each answer of a field (or each pair of answers of two
// fields, as a cross table), among those the conditions keep; for people, or as rows.
#include "core/tally.h"

#include <algorithm>
#include <unordered_map>

#include "commands/command.h"
#include "core/failure.h"
#include "core/fields.h"
#include "core/summary_rows.h"
#include "core/text_table.h"
#include "model/cp437.h"

namespace quill::cli {
namespace {

// Counts the records for each answer of one field, or each pair of answers of two, and lays the
// counts out. runTally turns the words into one or two fields plus conditions, and tallyAnswers
// returns the counted rows with the number of records. From these, writeList makes a list with
// bars, writeCross a table of two fields, and writeRows plain rows. The first two fit themselves
// to the output's width and add up what --limit or the width leaves out, so their totals still
// cover all the records.
constexpr std::size_t kWidestAnswer = 40;  // columns of an answer down the side
constexpr std::size_t kWidestColumn = 12;  // columns of an answer across the top

struct TallyOptions {
  CommonOptions common;
  DatabaseNames files;
  std::vector<std::string> words;  // FIELD [FIELD] then CONDITION...
  QueryOptions query;
  std::string format;
  std::string sort;  // "count" or "answer"
  bool fold = false;
  // Negative means no limit; each writer tests for this before the cast to std::size_t, which
  // would turn -1 into a huge number.
  long long limit = -1;
};

std::string othersLabel(std::size_t n) {
  return "(" + std::to_string(n) + (n == 1 ? " other)" : " others)");
}

// The list of one field: answer, count, share and bar; the rest after --limit in one line.
void writeList(std::string& out, const std::string& heading, const Tally& tally, long long limit) {
  const std::vector<TallyRow>& rows = tally.rows;
  const std::size_t shown =
      limit < 0 ? rows.size() : std::min(rows.size(), static_cast<std::size_t>(limit));
  // What the limit cuts off is added up for the line of others: counts 50, 30, 15, 5 with a limit
  // of 2 leave a rest of 20, labelled "(2 others)".
  long long rest = 0;
  for (std::size_t i = shown; i < rows.size(); ++i) rest += rows[i].count;

  std::vector<std::string> labels;
  // At least 5, the width of the word TOTAL in the last line.
  std::size_t labelWidth = std::max<std::size_t>(columnsOf(heading), 5);
  for (std::size_t i = 0; i < shown; ++i) {
    labels.push_back(shownAnswer(rows[i].answers[0], kWidestAnswer));
    labelWidth = std::max(labelWidth, columnsOf(labels.back()));
  }
  const std::string others = othersLabel(rows.size() - shown);
  if (shown < rows.size()) labelWidth = std::max(labelWidth, columnsOf(others));
  // The number of records is the greatest count printed, so its digits are enough for the whole
  // column; 5 is the width of COUNT.
  const std::size_t countWidth = std::max<std::size_t>(5, std::to_string(tally.records).size());
  // Everything before the bar: label, count and share (6 wide), each followed by a gap of two.
  const std::size_t used = labelWidth + 2 + countWidth + 2 + 6 + 2;
  const std::size_t columns = outputColumns();
  // The bar gets the remaining width less one column. With 80 columns, a label of 20 and a count
  // of 5, used is 37 and the longest bar 42. When 10 or fewer columns remain, bars may still be 10
  // long and lines can pass the width.
  const std::size_t longest = columns > used + 10 ? columns - used - 1 : 10;
  const long long most = rows.empty() ? 0 : rows.front().count;

  const auto line = [&](const std::string& label, const std::string& count,
                        const std::string& share, const std::string& bar) {
    std::string text = padded(label, labelWidth) + "  " + padded(count, countWidth, true) + "  " +
                       padded(share, 6, true);
    if (!bar.empty()) text += "  " + bar;
    out += text + "\n";
  };
  line(heading, "COUNT", "SHARE", {});
  for (std::size_t i = 0; i < shown; ++i) {
    line(labels[i], std::to_string(rows[i].count), shareOf(rows[i].count, tally.records),
         barOf(rows[i].count, most, longest));
  }
  if (shown < rows.size()) line(others, std::to_string(rest), shareOf(rest, tally.records), {});
  line("TOTAL", std::to_string(tally.records), shareOf(tally.records, tally.records), {});
}

// The cross table: the first field's answers down, the second's across (as many of the most
// frequent as the width holds, the rest summed in one column), with totals.
void writeCross(std::string& out, const std::string& heading, const Tally& tally, bool byAnswer,
                long long limit) {
  std::vector<TallyRow> down = totalsOf(tally.rows, 0, byAnswer);
  // Ordered by count whatever --sort says, because the columns are picked from the front and the
  // most frequent answers should get the room.
  const std::vector<TallyRow> acrossByCount = totalsOf(tally.rows, 1, false);
  const std::size_t shownDown =
      limit < 0 ? down.size() : std::min(down.size(), static_cast<std::size_t>(limit));

  std::size_t labelWidth = std::max<std::size_t>(columnsOf(heading), 5);
  for (std::size_t i = 0; i < shownDown; ++i) {
    labelWidth = std::max(labelWidth, columnsOf(shownAnswer(down[i].answers[0], kWidestAnswer)));
  }
  if (shownDown < down.size()) {
    labelWidth = std::max(labelWidth, columnsOf(othersLabel(down.size() - shownDown)));
  }
  // No cell or total exceeds the number of records, so its digits bound the width of every number.
  const std::size_t numberWidth = std::to_string(tally.records).size();
  const auto columnWidth = [&](const std::string& label) {
    return std::max(columnsOf(label), numberWidth);
  };

  // The columns across: the most frequent that fit beside the totals (and the others' column
  // when some are left out).
  const std::size_t columns = outputColumns();
  const std::string othersHeading = "(others)";
  // Holds the gap of two before the column too, as does each width in the loop below; the padding
  // further down takes the 2 off again.
  const std::size_t totalWidth = std::max<std::size_t>(5, numberWidth) + 2;
  std::size_t used = labelWidth + totalWidth;
  std::vector<std::string> picked;
  for (std::size_t i = 0; i < acrossByCount.size(); ++i) {
    const std::size_t width =
        columnWidth(shownAnswer(acrossByCount[i].answers[0], kWidestColumn)) + 2;
    const bool last = i + 1 == acrossByCount.size();
    // Room for "(others)" is kept free until the last answer, after which no such column is
    // needed. Say 80 columns, 67 used and a next column of 8: 67 + 8 + 10 = 85 stops the loop, but
    // as the last answer it needs only 75 and is taken.
    const std::size_t reserve = last ? 0 : columnWidth(othersHeading) + 2;
    // The first column is taken even if it is too wide, so the table has at least one answer
    // across.
    if (used + width + reserve > columns && !picked.empty()) break;
    picked.push_back(acrossByCount[i].answers[0]);
    used += width;
  }
  // Only the picked columns are put in order of answer, after the choice by count. The rows exist
  // just to be sorted by orderRows, so their count of 0 means nothing.
  if (byAnswer) {
    std::vector<TallyRow> ordered;
    for (const std::string& p : picked) ordered.push_back({{p, std::string()}, 0});
    orderRows(ordered, true);
    picked.clear();
    for (const TallyRow& r : ordered) picked.push_back(r.answers[0]);
  }
  const bool rest = picked.size() < acrossByCount.size();
  std::unordered_map<std::string, std::size_t> columnOf;
  for (std::size_t i = 0; i < picked.size(); ++i) columnOf.emplace(picked[i], i);
  // One past the picked columns; an answer missing from columnOf is counted here.
  const std::size_t restColumn = picked.size();

  std::unordered_map<std::string, std::size_t> rowOf;
  // Answers past the limit all share row shownDown. With six answers and a limit of 4, the last
  // two both get row 4, the fifth and last of the table.
  for (std::size_t i = 0; i < down.size(); ++i)
    rowOf.emplace(down[i].answers[0], std::min(i, shownDown));
  const std::size_t rowCount = shownDown + (shownDown < down.size() ? 1 : 0);
  // The column for others has its place even when every answer was picked; it then stays 0 and is
  // not printed.
  const std::size_t width = picked.size() + 1;
  // The cells lie row after row in one vector: with a width of 4, row 2 and column 3 are at 2 * 4
  // + 3 = 11.
  std::vector<long long> cells(rowCount * width, 0);
  std::vector<long long> rowTotals(rowCount, 0);
  std::vector<long long> columnTotals(width, 0);
  for (const TallyRow& r : tally.rows) {
    // at() finds each answer because down was made from these same rows, cut-off ones included.
    const std::size_t row = rowOf.at(r.answers[0]);
    const auto it = columnOf.find(r.answers[1]);
    const std::size_t column = it == columnOf.end() ? restColumn : it->second;
    cells[row * width + column] += r.count;
    rowTotals[row] += r.count;
    columnTotals[column] += r.count;
  }

  std::vector<std::string> headings;
  for (const std::string& p : picked) headings.push_back(shownAnswer(p, kWidestColumn));
  if (rest) headings.push_back(othersHeading);
  std::string text = padded(heading, labelWidth);
  for (const std::string& h : headings) text += "  " + padded(h, columnWidth(h), true);
  text += "  " + padded("TOTAL", totalWidth - 2, true);
  out += text + "\n";
  // Prints one value per heading, not per cell of the row, which is what keeps an unused column
  // for others out of sight. The values must be at least as many as the headings.
  const auto numbers = [&](const std::string& label, const long long* values, long long total) {
    std::string line = padded(label, labelWidth);
    for (std::size_t c = 0; c < headings.size(); ++c) {
      line += "  " + padded(std::to_string(values[c]), columnWidth(headings[c]), true);
    }
    line += "  " + padded(std::to_string(total), totalWidth - 2, true);
    out += line + "\n";
  };
  for (std::size_t r = 0; r < rowCount; ++r) {
    const std::string label = r < shownDown ? shownAnswer(down[r].answers[0], kWidestAnswer)
                                            : othersLabel(down.size() - shownDown);
    numbers(label, &cells[r * width], rowTotals[r]);
  }
  numbers("TOTAL", columnTotals.data(), tally.records);
}

void writeRows(Output& out, Format format, const Database& db, const std::vector<int>& fields,
               const Tally& tally, long long limit) {
  std::vector<std::string> columns = fieldColumnNames(db.names, fields, format, {"COUNT"});
  columns.push_back("COUNT");
  SummaryRows rows(format, columns, out);
  // Rows past the limit are simply left out here, with no line for the rest, and answers are
  // passed on whole rather than shortened for display.
  const std::size_t shown =
      limit < 0 ? tally.rows.size() : std::min(tally.rows.size(), static_cast<std::size_t>(limit));
  // One set of cells serves all rows, as each row fills every cell again: the answers first, the
  // count last.
  std::vector<SummaryCell> cells(fields.size() + 1);
  for (std::size_t i = 0; i < shown; ++i) {
    const TallyRow& r = tally.rows[i];
    for (std::size_t f = 0; f < fields.size(); ++f) cells[f] = {r.answers[f], false};
    cells[fields.size()] = {std::to_string(r.count), true};
    rows.row(cells);
  }
}

int runTally(const TallyOptions& options) {
  Database db = openDatabase(options.files.fieldFile, options.files.answerFile);
  TallyRequest request;
  QueryOptions query = options.query;
  splitFieldsAndConditions(db.names, options.words, "tally", request.fields, query.conditions);
  if (request.fields.empty()) throw Failure("tally needs the FIELD whose answers to count");
  // Checked before counting starts, as a TallyRow is read for two answers at most.
  if (request.fields.size() > 2) {
    throw Failure("tally counts one field, or two as a cross table, not " +
                  std::to_string(request.fields.size()));
  }
  const Matcher matcher(db.names, query.conditions, query.any, query.regex, "the value to find");
  request.fold = options.fold;
  // Without --sort the string is empty, which means the order by count.
  request.byAnswer = options.sort == "answer";
  request.quiet = options.common.quiet;
  request.first = options.limit;
  const Format format = options.format.empty() ? Format::Report : formatNamed(options.format);

  const Tally tally = tallyAnswers(db, matcher, request);
  Output out("-");
  if (format != Format::Report) {
    writeRows(out, format, db, request.fields, tally, options.limit);
  } else if (request.fields.size() == 1) {
    writeList(out.buffer(),
              fieldHeading(db.names[static_cast<std::size_t>(request.fields[0])], request.fields[0],
                           kWidestAnswer),
              tally, options.limit);
  } else {
    // The field down the side is named first, the one across the top after the backslash.
    const std::string heading = fieldHeading(db.names[static_cast<std::size_t>(request.fields[0])],
                                             request.fields[0], kWidestAnswer) +
                                " \\ " +
                                fieldHeading(db.names[static_cast<std::size_t>(request.fields[1])],
                                             request.fields[1], kWidestAnswer);
    writeCross(out.buffer(), heading, tally, request.byAnswer, options.limit);
  }
  out.commit();
  // With no record counted the output is still written, but the command returns kFound instead of
  // kDone.
  return tally.records > 0 ? kDone : kFound;
}

}  // namespace

Command addTally(CLI::App& app) {
  auto options = std::make_shared<TallyOptions>();
  CLI::App* sub = addSubcommand(
      app, "tally", "Count the records of each answer of one field or two", options->common);
  addDatabaseArguments(sub, options->files);
  sub->add_option("FIELD", options->words, "FIELD [FIELD] (two: a cross table), then CONDITIONs")
      ->type_name("FIELD")
      ->required();
  addConditionFlags(sub, options->query);
  sub->add_flag("--fold", options->fold, "Answers differing only by case and blanks as one");
  // The transform replaces what was typed by the spelling in the list, so ANSWER arrives as
  // "answer" and the plain comparison in runTally holds.
  sub->add_option("--sort", options->sort, "count (default: the most frequent first) or answer")
      ->transform(CLI::IsMember({"count", "answer"}, CLI::ignore_case));
  addFormatOption(sub, options->format, "Rows (FIELD..., COUNT) instead of the table");
  sub->add_option("--limit", options->limit, "Only the N most frequent (the rest in one line)")
      ->check(countingNumber());
  return {sub, [options] { return runTally(*options); }};
}

}  // namespace quill::cli
