// The view's frequency sheet (F): each answer of the cursor's field among the records shown, with
// its count, share and bar, counted on as records are appended and anew after a rewrite; Enter
// shows the records of an answer. And the field's stats (I), as a page.
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/fault.h"
#include "core/lossless.h"
#include "core/record_sort.h"
#include "core/stats.h"
#include "core/text_table.h"
#include "files/answer_rules.h"
#include "files/record_lines.h"
#include "model/item_limit.h"
#include "view/cells.h"
#include "view/frequency_sheet.h"
#include "view/view_state.h"

namespace quill::cli {
namespace {

constexpr Pair kSheetHeader{14, 1, Pair::kUnderline};
// Marks two things in drawSheet: the row under the cursor and the heading of the column that s and
// S sort by.
constexpr Pair kSheetCursor{15, 1, Pair::kReverse};
constexpr unsigned char kBlock = 0xDB;  // █

// The kind of key is tested first, so a named key such as Up is not taken for a character.
bool isChar(const Key& key, char32_t ch) { return key.isCharacter() && key.ch() == ch; }

// An answer as the sheet shows it (code page 437 bytes).
std::string sheetAnswer(const std::string& answer) { return answer.empty() ? "(empty)" : answer; }

}  // namespace

// Counts the records shown into `sheet`: every one anew (`fromLine` 0), or those of the lines
// from `fromLine` on (appended since the last count).
void ViewState::countForSheet(FrequencySheet& sheet, long long fromLine) {
  // Both ways of counting below apply the same tests, a full record that the filter holds for, so
  // that adding on gives the same tally as counting anew.
  const auto field = static_cast<std::size_t>(sheet.field());
  const Matcher* filter = shown_.filter ? &*shown_.filter : nullptr;
  const long long lines = index_->lines();
  // Adds to what `sheet` holds without clearing it, so `fromLine` must be the number of lines
  // already counted: a smaller one would count records twice, a larger one would miss some.
  if (fromLine > 0) {
    // A few appended lines: each read by the index.
    for (long long i = fromLine; i < lines; ++i) {
      const std::string text = index_->text(i);  // the split's views are into it
      const SplitLine split = splitRecordLine(text);
      // A line with any other number of items is not a record and has no place in the tally.
      if (split.count != static_cast<long long>(kFieldCount)) continue;
      if (filter && !filter->matches(split.items)) continue;
      sheet.add(split.items[field]);
    }
    return;
  }
  sheet.clear();
  // The reader is asked only for the leading fields needed: for the field at index 2 that is 3, or
  // 5 where the filter reads five.
  int wanted = std::max(static_cast<int>(field) + 1, filter ? filter->fieldsRead() : 0);
  // The descriptor is shared with the view's other reads, so its offset may stand anywhere; the
  // count has to begin at the first line.
  if (::lseek(answers_->descriptor(), 0, SEEK_SET) < 0) {
    throw systemFault("cannot read answer file", options_.answerFile, errno);
  }
  RecordLines reader(answers_->descriptor(), options_.answerFile, wanted, kMaxItemBytes);
  RecordLine line;
  // `lines` was taken before the reading began. Lines appended meanwhile are left out here,
  // because the caller's next count starts after the indexed ones and would add them a second
  // time.
  while (reader.next(line) && line.number <= lines) {
    working("counting", line.number, lines);
    if (!line.isRecord()) continue;
    if (filter && !filter->matches(line.items)) continue;
    sheet.add(line.items[field]);
  }
}

// Runs the sheet as a mode of its own until Enter, q or ESC returns to the table. The first count
// is made before anything is drawn; after that, each wait paints through `paint`, which also
// brings the tally up to date with the file. The sheet keeps the field that col_ named on entry.
void ViewState::showFrequencies() {
  FrequencySheet sheet(col_);
  long long counted = 0;  // the lines counted
  long long reloads = reloads_;
  try {
    startWork();
    // countForSheet goes no further than the lines the index knows, so the index must reach the
    // end of the file first.
    indexAll();
    countForSheet(sheet, 0);
    counted = index_->lines();
  } catch (const WorkStopped&) {
    message_ = "the count was stopped";
    return;
  }
  const std::string title = header_[static_cast<std::size_t>(col_)];
  std::string sheetMessage;
  for (;;) {
    const auto paint = [&] {
      // Live: appended lines are counted on, a file read anew is counted anew.
      if (reloads != reloads_) {
        // Noted before the count, not after it, so that a count stopped with ESC is not started
        // again at every paint.
        reloads = reloads_;
        try {
          startWork();
          indexAll();
          countForSheet(sheet, 0);
          counted = index_->lines();
          sheetMessage = "the answer file changed; counted anew";
        } catch (const WorkStopped&) {
          sheetMessage = "the count was stopped";
        }
      } else if (index_->lines() > counted) {
        // Reached only where no reload happened: after one, `counted` would speak of the file
        // before, and adding on from it would mix two files.
        countForSheet(sheet, counted);
        counted = index_->lines();
      }
      drawSheet(sheet, title, sheetMessage);
    };
    const std::optional<Key> key = waitInput(paint);
    if (!key) continue;
    sheetMessage.clear();
    // The rows left for answers after the title, the headings and the status row: a window of 24
    // rows gives 21. drawSheet reckons the same.
    const int page = std::max(1, screen_.rows() - 3);
    const long long rows = static_cast<long long>(sheet.rows().size());
    if (key->is(KeyName::Up) || isChar(*key, 'k')) {
      sheet.moveTo(sheet.cursor - 1, page);
    } else if (key->is(KeyName::Down) || isChar(*key, 'j')) {
      sheet.moveTo(sheet.cursor + 1, page);
    } else if (key->is(KeyName::PageUp) || isChar(*key, 'b')) {
      // The top moves a whole page along with the cursor, so the picture turns by a page; from 30
      // with a page of 21 it goes to 9, then to 0.
      sheet.top = std::max<long long>(0, sheet.top - page);
      sheet.moveTo(sheet.cursor - page, page);
    } else if (key->is(KeyName::PageDown) || isChar(*key, ' ')) {
      // The top stops where the last page is full: with 50 rows and a page of 21 it goes from 20
      // to 29, not 41.
      sheet.top = std::min(sheet.top + page, std::max<long long>(0, rows - page));
      sheet.moveTo(sheet.cursor + page, page);
    } else if (key->is(KeyName::Home) || isChar(*key, 'g')) {
      sheet.moveTo(0, page);
    } else if (key->is(KeyName::End) || isChar(*key, 'G')) {
      sheet.moveTo(rows - 1, page);
    } else if (key->is(KeyName::Left) || key->is(KeyName::BackTab)) {
      sheet.column = 0;
    } else if (key->is(KeyName::Right) || key->is(KeyName::Tab)) {
      sheet.column = 1;
    } else if (isChar(*key, 's') || isChar(*key, 'S')) {
      sheet.sortBy(sheet.column, isChar(*key, 'S'));
      sheet.moveTo(sheet.cursor, page);
    } else if (isChar(*key, 'p')) {
      printSheet(sheet, title);
      // printSheet reports in message_, which belongs to the table; it is moved over to be shown
      // here and not again after the sheet is left.
      sheetMessage = message_;
      message_.clear();
    } else if (isChar(*key, 'I')) {
      showFieldStats();
      sheetMessage = message_;
      message_.clear();
    } else if (key->is(KeyName::Enter)) {
      // With no rows there is nothing at the cursor to index.
      if (rows == 0) {
        terminal_.bell();
        continue;
      }
      // The answer itself is passed, not the text from sheetAnswer, or an empty answer would be
      // looked for as "(empty)".
      filterToAnswer(sheet.rows()[static_cast<std::size_t>(sheet.cursor)].answers[0]);
      return;
    } else if (isChar(*key, 'q') || key->is(KeyName::Escape)) {
      return;
    } else if (key->is(KeyName::PasteBegin)) {
      dropPaste(paint);
    } else {
      terminal_.bell();
    }
  }
}

// Paints the whole sheet anew: totals on row 1, headings on row 2, answers from row 3 and the keys
// on the last row.
void ViewState::drawSheet(FrequencySheet& sheet, const std::string& title,
                          const std::string& message) {
  const std::vector<TallyRow>& rows = sheet.rows();
  const int screenRows = screen_.rows();
  const int cols = screen_.cols();
  const int page = std::max(1, screenRows - 3);
  // The window or the tally may have changed since the last key, so the cursor is placed again for
  // this page size before `top` is used.
  sheet.moveTo(sheet.cursor, page);
  screen_.setColours(kText.fg, kText.bg);
  screen_.clear();
  const long long records = sheet.records();
  putRow(screen_, 1,
         " " + title + ": " + std::to_string(rows.size()) +
             (rows.size() == 1 ? " answer in " : " answers in ") + std::to_string(records) +
             (records == 1 ? " record" : " records") + (shown_.filter ? " shown" : ""),
         kStatus);
  // The columns: the answer (as wide as the widest shown, up to half the window), the count,
  // the share and the bar in the rest.
  int answerWidth = std::max<int>(7, static_cast<int>(title.size()));
  for (long long r = sheet.top; r < sheet.top + page && r < static_cast<long long>(rows.size());
       ++r) {
    answerWidth = std::max(answerWidth, static_cast<int>(sheetAnswer(rows[r].answers[0]).size()));
  }
  answerWidth = std::min(answerWidth, cols / 2);
  // At least 5, the length of COUNT, which also keeps the padding of that heading from going
  // negative.
  const int countWidth = std::max<int>(5, static_cast<int>(std::to_string(records).size()));
  // These offsets count from 0, while putText's columns count from 1, hence the + 1 there. With an
  // answer width of 12, a count width of 5 and 80 columns, the share is at 21, the bar at 29, and
  // 51 columns are left for it.
  const int shareAt = answerWidth + 2 + countWidth + 2;
  const int barAt = shareAt + 6 + 2;
  const int barWidth = std::max(0, cols - barAt);
  const auto heading = [&](int column) {
    return sheet.column == column ? kSheetCursor : kSheetHeader;
  };
  putText(screen_, 2, 1, answerWidth, title, heading(0));
  putText(screen_, 2, answerWidth + 1, 2, "", kText);
  putText(screen_, 2, answerWidth + 3, countWidth, std::string(countWidth - 5, ' ') + "COUNT",
          heading(1));
  putText(screen_, 2, shareAt + 1, cols - shareAt, "  SHARE", kSheetHeader);
  // The largest count of all rows, not just those on the page, so bars keep their scale while
  // scrolling. An empty sheet has no largest element to read.
  const long long most =
      rows.empty()
          ? 0
          : std::max_element(rows.begin(), rows.end(), [](const TallyRow& a, const TallyRow& b) {
              return a.count < b.count;
            })->count;
  for (int r = 0; r < page; ++r) {
    const long long at = sheet.top + r;
    if (at >= static_cast<long long>(rows.size())) break;
    const TallyRow& row = rows[static_cast<std::size_t>(at)];
    const Pair pair = at == sheet.cursor ? kSheetCursor : kText;
    const std::string count = std::to_string(row.count);
    const std::string share = shareOf(row.count, records);
    std::string line = sheetAnswer(row.answers[0]);
    putText(screen_, 3 + r, 1, answerWidth, line, pair);
    // The padding is an unsigned difference, so it relies on no count having more digits than the
    // total that countWidth was made from.
    std::string rest = "  " + std::string(countWidth - count.size(), ' ') + count + "  " +
                       std::string(6 - std::min<std::size_t>(6, share.size()), ' ') + share + "  ";
    if (most > 0 && barWidth > 0) {
      // Rounded to the nearest block: a count of 10 against a largest of 40 in 51 columns gives
      // (510 + 20) / 40 = 13. The wide type keeps the product from overflowing. A count too small
      // for a block still gets one.
      std::size_t blocks =
          static_cast<std::size_t>((static_cast<__int128>(row.count) * barWidth + most / 2) / most);
      if (blocks == 0) blocks = 1;
      rest += std::string(std::min<std::size_t>(blocks, static_cast<std::size_t>(barWidth)),
                          static_cast<char>(kBlock));
    }
    putText(screen_, 3 + r, answerWidth + 1, cols - answerWidth, rest, pair);
  }
  const std::string keys = std::string(" Enter: its records ") + static_cast<char>(kBar) +
                           " s, S: sort " + static_cast<char>(kBar) + " I: stats " +
                           static_cast<char>(kBar) + " p: print " + static_cast<char>(kBar) +
                           " q: back";
  putRow(screen_, screenRows,
         message.empty() ? keys : " " + message + " " + static_cast<char>(kBar) + keys, kStatus);
  screen_.setColours(kText.fg, kText.bg);
  screen_.move(std::min(screenRows - 1, 3 + static_cast<int>(sheet.cursor - sheet.top)), 1);
}

void ViewState::filterToAnswer(const std::string& answer) {
  // The records shown, and of them those with this answer: the conditions before with one more.
  std::vector<std::string> conditions;
  bool any = false;
  std::string joined;
  for (const std::string& c : options_.conditions) joined += (joined.empty() ? "" : " ") + c;
  if (shown_.filter) {
    if (!options_.conditions.empty() && shown_.filterText == joined && !options_.any) {
      conditions = options_.conditions;
    } else if (!options_.conditions.empty() && shown_.filterText == joined) {
      any = true;  // conditions of which one must hold cannot take one more that must
    } else {
      conditions.push_back(lossless::toUtf8(shown_.filterText));
    }
  }
  // The field is named by its number from 1, so index 2 with the answer yes makes "3=yes".
  const std::string own = std::to_string(col_ + 1) + "=" + answer;
  if (any) {
    message_ = "the records of one answer among --any conditions cannot be shown";
    return;
  }
  conditions.push_back(lossless::toUtf8(own));
  // rebuildOrder works from shown_.filter, so the new filter must be in place before the call; the
  // old one is kept aside to be put back if the work is stopped. filterText changes only after
  // success.
  std::optional<Matcher> before = std::move(shown_.filter);
  std::string beforeText = shown_.filterText;
  shown_.filter.emplace(names_, conditions, false, regex_, "value");
  if (!rebuildOrder()) {
    shown_.filter = std::move(before);
    message_ = "filter stopped; the records shown are as they were";
    return;
  }
  const std::string named = header_[static_cast<std::size_t>(col_)] + "=" + answer;
  shown_.filterText = beforeText.empty() ? named : beforeText + " " + named;
  // The old position belonged to another set of records.
  shown_.moveTo(0);
}

void ViewState::printSheet(FrequencySheet& sheet, const std::string& title) {
  const std::vector<TallyRow>& rows = sheet.rows();
  try {
    printer_.line(title + ": " + std::to_string(sheet.records()) + " records");
    for (const TallyRow& row : rows) {
      printer_.line(sheetAnswer(row.answers[0]) + "  " + std::to_string(row.count) + "  " +
                    shareOf(row.count, sheet.records()));
      printer_.recordDone();
    }
    printer_.endJob();
    message_ = std::to_string(rows.size()) + (rows.size() == 1 ? " answer" : " answers") +
               " sent to the printer";
  } catch (const Fault& e) {
    // A fault midway drops the job, and its text becomes the message in place of the number sent.
    printer_.abandon();
    message_ = screenBytes(e.what());
  }
}

void ViewState::showFieldStats() {
  // Stands in where no filter is set: having no conditions, it lets every record through.
  const Matcher every(names_, {}, false, false, "value");
  const Matcher& filter = shown_.filter ? *shown_.filter : every;
  StatsRequest request;
  request.fields = {col_};
  request.quiet = true;
  request.passLinesNotRecords = true;  // the table marks them
  if (::lseek(answers_->descriptor(), 0, SEEK_SET) < 0) {
    throw systemFault("cannot read answer file", options_.answerFile, errno);
  }
  const Stats stats =
      statsOf(answers_->descriptor(), options_.answerFile, filter, request, sortMemoryBound());
  // One field and no grouping were asked for, so the first group's first field is the whole
  // result.
  const FieldFigures& f = stats.groups.front().fields.front();
  const auto text = [](const std::optional<ExactDecimal>& d) { return d ? d->text() : "-"; };
  std::vector<PageEntry> entries = {
      {"COUNT", std::to_string(f.count)},
      {"EMPTY", std::to_string(f.empty)},
      {"NOT NUMBERS", std::to_string(f.notNumbers)},
  };
  // A missing minimum means that no answer was a number, so the figures below would have nothing
  // to show.
  if (!f.min) {
    entries.push_back({"", "no numbers"});
  } else {
    entries.push_back({"MIN", text(f.min)});
    entries.push_back({"MAX", text(f.max)});
    entries.push_back({"SUM", text(f.sum)});
    entries.push_back({"MEAN", text(f.mean)});
    entries.push_back({"MEDIAN", text(f.median)});
    entries.push_back({"Q1", text(f.q1)});
    entries.push_back({"Q3", text(f.q3)});
    if (!stats.quantilesKept) {
      entries.push_back({"", "the median and quartiles need more memory than QUILL_SORT_MEMORY"});
    }
  }
  showPage(" " + header_[static_cast<std::size_t>(col_)] + ": stats of the records shown ", entries,
           false);
}

}  // namespace quill::cli
