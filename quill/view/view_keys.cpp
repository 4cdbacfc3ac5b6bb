// The table view's keys: the main loop, the actions of the table of keys (moving, searching,
// filtering, sorting, the columns, the card, the help page, printing), the prompt on the status
// row and the yes-or-no question.
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "base/fault.h"
#include "core/case_fold.h"
#include "core/failure.h"
#include "core/lossless.h"
#include "core/record_sort.h"
#include "files/record_lines.h"
#include "model/cp437.h"
#include "model/item_limit.h"
#include "model/match_report.h"
#include "view/cells.h"
#include "view/line_editor.h"
#include "view/view_state.h"

namespace quill::cli {
namespace {

// Runs the view as a loop: a key is read, found in the key table, and its action moves the cursor,
// changes columns, filter or sort, or opens a smaller key loop of its own (a prompt, a question, a
// page). In line order a position in shown_ is a line number, and the file is indexed only as far
// as it is needed; a filter or sort reads the whole file and sets a list of line numbers instead.
// Long work calls startWork() and then working() at each step, and a stop by key comes out as
// WorkStopped. Actions report through message_, which lasts until the next key.
constexpr int kCtrlR = 0x12;
// The most memory a sort takes before it spills runs beside the answer file (less where
// QUILL_SORT_MEMORY says so).
constexpr std::size_t kSortBound = std::size_t{64} << 20;
// A block of a megabyte read counts as this many steps of long work.
constexpr long long kBlockSteps = 4096;
// A look of a sort's watch (some milliseconds of its threads' work) counts as this many.
constexpr long long kSortLookSteps = 4096;
// The most entries a prompt's history keeps.
constexpr std::size_t kHistory = 50;

bool isChar(const Key& key, char32_t ch) { return key.isCharacter() && key.ch() == ch; }

// The text as the condition parser takes it: code page 437 bytes as UTF-8.
std::string conditionText(const std::string& bytes) { return lossless::toUtf8(bytes); }

// For words that take a plain s: 1 gives "1 record", 0 gives "0 records".
std::string plural(long long n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace

// A condition that names no field is held against every answer, so the text mill is looked for as
// ~mill. The text as typed is kept for messages.
SearchText::SearchText(const FieldNames& names, const std::string& text)
    : text_(text), inAny_(names, "~" + conditionText(text), false, "text") {}

void runTableView(Terminal& terminal, Printer& printer, const ViewOptions& options) {
  ViewState view(terminal, printer, options);
  view.run();
}

void ViewState::present() {
  draw();
  terminal_.present(screen_);
}

void ViewState::run() {
  terminal_.followWindow(kLeastViewWindow, "quill view needs a window of at least " +
                                               std::to_string(kLeastViewWindow.cols) + " x " +
                                               std::to_string(kLeastViewWindow.rows) +
                                               " (q leaves)");
  terminal_.markPastes(true);
  terminal_.interruptAsKey(true);
  resizeScreen();
  if (options_.live) startWatching();
  // Only the lines the first screen needs are indexed, so a long file opens without being read
  // through.
  index_->extendTo(bodyRows());
  fixGutter();
  if (!options_.conditions.empty()) {
    shown_.filter.emplace(names_, options_.conditions, options_.any, options_.regex, "value");
    for (const std::string& c : options_.conditions) {
      shown_.filterText += (shown_.filterText.empty() ? "" : " ") + c;
    }
    regex_ = options_.regex;
    // A stopped filter must not stay set, or the view would name a filter that the records shown
    // do not follow.
    if (!rebuildOrder()) {
      shown_.filter.reset();
      shown_.filterText.clear();
      message_ = "filter stopped; every record is shown";
    }
  }
  while (!leaving_) {
    const Key key = nextKey();
    message_.clear();
    try {
      // A failed action costs only a message and the loop goes on. SessionEnded is not caught here
      // and ends the view.
      handle(key);
    } catch (const Failure& e) {
      message_ = screenBytes(e.what());
    } catch (const Fault& e) {
      message_ = screenBytes(e.what());
    }
  }
  terminal_.markPastes(false);
  terminal_.interruptAsKey(false);
  terminal_.leave(Leave::Restore);
}

// Finds the key's entry and runs its action. A key without one rings the bell and, like any action
// but a digit, drops the count typed so far.
void ViewState::handle(const Key& key) {
  if (key.is(KeyName::PasteEnd)) return;
  if (key.is(KeyName::PasteBegin)) {
    // Dropped whole by nextKey().
    terminal_.bell();
    message_ = "a paste goes only into a prompt";
    return;
  }
  key_ = key;
  for (const ViewKey& entry : tableKeys()) {
    if (std::find(entry.keys.begin(), entry.keys.end(), key) == entry.keys.end()) continue;
    const bool counting = entry.action == &ViewState::countDigit;
    (this->*entry.action)();
    if (!counting) count_ = -1;
    return;
  }
  count_ = -1;
  terminal_.bell();
}

// ----- moving -----

void ViewState::moveTo(long long pos) {
  // Positions count from 0, so reaching `pos` takes pos + 1 lines. Callers may pass a place before
  // the first or after the last record, as up() does at the top; shown_ keeps the cursor in range.
  if (!shown_.ordered() && pos >= index_->lines()) index_->extendTo(pos + 1);
  shown_.moveTo(pos);
}

void ViewState::up() { moveTo(shown_.cursor() - 1); }
void ViewState::down() { moveTo(shown_.cursor() + 1); }

void ViewState::pageUp() { shown_.scrollBy(-bodyRows()); }

void ViewState::pageDown() {
  if (!shown_.ordered()) index_->extendTo(shown_.top() + 2 * bodyRows());
  shown_.scrollBy(bodyRows());
}

void ViewState::halfUp() { shown_.scrollBy(-std::max(1, bodyRows() / 2)); }

void ViewState::halfDown() {
  if (!shown_.ordered()) index_->extendTo(shown_.top() + 2 * bodyRows());
  shown_.scrollBy(std::max(1, bodyRows() / 2));
}

void ViewState::first() {
  // With a count, g and G do the same. A count of 0 is taken as none.
  if (count_ > 0) return goToLineNumber(count_);
  moveTo(0);
}

void ViewState::last() {
  if (count_ > 0) return goToLineNumber(count_);
  // The last line is known only when the whole file is counted. After a stop the cursor goes to
  // the last line counted so far.
  if (!index_->complete()) {
    try {
      indexAll();
    } catch (const WorkStopped&) {
      message_ = "count stopped at line " + std::to_string(index_->lines());
    }
  }
  moveTo(shown_.count() - 1);
}

void ViewState::countDigit() {
  const long long digit = static_cast<long long>(key_.ch() - U'0');
  if (count_ < 0) count_ = 0;
  // Further digits are ignored from a million million on, so the number cannot overflow.
  if (count_ < 1'000'000'000'000LL) count_ = count_ * 10 + digit;
  message_ = "line " + std::to_string(count_) + " (G: go there)";
}

void ViewState::goToLine() {
  const std::optional<std::string> text = prompt("line: ", "", true, &lines_);
  if (!text || text->empty()) return;
  long long n = 0;
  for (const char c : *text) {
    // The size is tested before each multiplication, so n stays far inside its range however many
    // digits are typed.
    if (c < '0' || c > '9' || n > 1'000'000'000'000LL) {
      message_ = "\"" + *text + "\" is no line number";
      return;
    }
    n = n * 10 + (c - '0');
  }
  goToLineNumber(n);
}

// Takes a line number as shown, from 1, and goes to it whether or not a filter or sort is on. The
// file is read only until that line is known.
void ViewState::goToLineNumber(long long n) {
  if (n <= 0) n = 1;
  try {
    startWork();
    while (index_->lines() < n && index_->extendBy(std::int64_t{8} << 20)) {
      working("counting", index_->lines(), -1);
    }
  } catch (const WorkStopped&) {
    message_ = "stopped at line " + std::to_string(index_->lines());
    return;
  }
  // Past the end, the last line is taken and the message says how many there are.
  if (n > index_->lines()) {
    n = index_->lines();
    message_ = "the file has " + plural(n, "line");
  }
  // A line the filter left out has no position; the cursor then stays where it is.
  if (!shown_.placeOn(n - 1)) message_ = "line " + std::to_string(n) + " is not shown";
}

// Skips hidden columns. Where none is left on this side the cursor stays, which hideField() uses
// to tell that it must go the other way.
void ViewState::fieldLeft() {
  for (int k = col_ - 1; k >= 0; --k) {
    if (!hidden_[static_cast<std::size_t>(k)]) {
      col_ = k;
      return;
    }
  }
}

void ViewState::fieldRight() {
  for (int k = col_ + 1; k < kFieldCount; ++k) {
    if (!hidden_[static_cast<std::size_t>(k)]) {
      col_ = k;
      return;
    }
  }
}

// ----- columns -----

void ViewState::hideField() {
  const auto shownFields = std::count(hidden_.begin(), hidden_.end(), false);
  // One column has to stay, so that the cursor always has a visible field to stand on.
  if (shownFields <= 1) {
    message_ = "the last column shown stays";
    return;
  }
  hidden_[static_cast<std::size_t>(col_)] = true;
  message_ = header_[static_cast<std::size_t>(col_)] + " hidden; + shows every column";
  // The cursor leaves the hidden column for the next one shown on the right, or on the left if
  // there is none. One of the two moves succeeds, because at least one other column is shown.
  const int was = col_;
  fieldRight();
  if (col_ == was) fieldLeft();
}

void ViewState::widenField() {
  bool& wide = wide_[static_cast<std::size_t>(col_)];
  wide = !wide;
}

void ViewState::showFields() {
  hidden_.fill(false);
  wide_.fill(false);
}

// ----- search, filter, sort -----

void ViewState::searchForward() { search(true, false); }
void ViewState::searchBackward() { search(false, false); }
void ViewState::nextMatch() { search(searchForward_, true); }
// Turns the direction for this one step; searchForward_ keeps the direction the search was typed
// with.
void ViewState::previousMatch() { search(!searchForward_, true); }

// A text just typed with / or ? is looked for from the cursor's own record on, n and N start one
// further. An empty text forgets the search, and without a search n and N ask for one.
void ViewState::search(bool forward, bool fromNext) {
  if (!fromNext || !search_) {
    const std::optional<std::string> text = prompt(forward ? "/" : "?", "", false, &searches_);
    if (!text) return;
    if (text->empty()) {
      search_.reset();
      return;
    }
    search_.emplace(names_, *text);
    searchForward_ = forward;
  }
  try {
    startWork();
    // Going round the end needs the full number of lines, so in line order the rest is counted
    // first.
    if (!shown_.ordered()) indexAll();
    const long long count = shown_.count();
    if (count == 0) return;
    const long long pos = shown_.cursor();
    const long long start = fromNext ? pos + (forward ? 1 : -1) : pos;
    if (!shown_.ordered()) {
      // Line order: from the start line to the end (the top, going back), then round.
      if (forward) {
        const long long first = std::clamp(start, 0LL, count);
        long long at = searchLines(first, count, true);
        if (at < 0 && first > 0) {
          at = searchLines(0, first, true);
          if (at >= 0) message_ = "search went on from the first record";
        }
        if (at >= 0) return moveTo(at);
      } else {
        const long long last = std::clamp(start + 1, 0LL, count);
        long long at = searchLines(0, last, false);
        if (at < 0 && last < count) {
          at = searchLines(last, count, false);
          if (at >= 0) message_ = "search went on from the last record";
        }
        if (at >= 0) return moveTo(at);
      }
    } else {
      // Neighbours in a filtered or sorted order can lie anywhere in the file, so records are read
      // one at a time and not in blocks.
      for (long long n = 0; n < count; ++n) {
        working("searching", n, count);
        long long at = forward ? start + n : start - n;
        // The remainder of a negative number is negative in C++, so the count is added and the
        // remainder taken again: of 10 records, -1 becomes 9.
        at = ((at % count) + count) % count;
        const Record answers = answersOf(shown_.lineAt(at));
        if (search_->holds(answersIn(answers))) {
          if ((forward && at < start) || (!forward && at > start)) {
            message_ = forward ? "search went on from the first record"
                               : "search went on from the last record";
          }
          moveTo(at);
          return;
        }
      }
    }
  } catch (const WorkStopped&) {
    message_ = "search stopped; the cursor stays";
    return;
  }
  message_ = "\"" + search_->text() + "\" is in no record shown";
}

// Gives the matching line of [from, to) nearest to the end it starts from, or -1. A quick byte
// search over the folded block finds candidates; only their lines are split into answers and asked
// for a real match, since a hit in the raw bytes may run across the comma between two answers.
long long ViewState::searchLines(long long from, long long to, bool forward) {
  const std::string& needle = search_->folded();
  constexpr long long kBlock = 1 << 20;
  std::string block;
  for (long long done = 0; done < to - from;) {
    // About a block of whole lines, from the near end of what is left.
    long long a = 0;
    long long b = 0;
    if (forward) {
      a = from + done;
      b = std::clamp(index_->lineOf(std::min(index_->begin(a) + kBlock, index_->begin(to))), a + 1,
                     to);
    } else {
      b = to - done;
      // The same from the other end: the line holding the lower limit is left out by the + 1, and
      // the upper bound b - 1 keeps at least one line. Close to `from` that line comes in a round
      // of its own.
      a = std::clamp(index_->lineOf(std::max(index_->begin(b) - kBlock, index_->begin(from))) + 1,
                     from, b - 1);
    }
    done += b - a;
    working("searching", done, to - from, kBlockSteps);
    const long long base = index_->begin(a);
    index_->read(base, index_->begin(b), block);
    const auto& folded = fold::table();
    // Folding replaces byte by byte, so a place in the folded block is still the same place in the
    // file.
    for (char& c : block) c = static_cast<char>(folded[static_cast<unsigned char>(c)]);
    long long found = -1;  // going back: the last match of the block
    std::size_t at = 0;
    while (at < block.size()) {
      // An empty needle makes every line a candidate and leaves the choice to the match below.
      const void* hit = needle.empty() ? block.data() + at
                                       : ::memmem(block.data() + at, block.size() - at,
                                                  needle.data(), needle.size());
      if (hit == nullptr) break;
      const long long line = index_->lineOf(base + (static_cast<const char*>(hit) - block.data()));
      const Record answers = answersOf(line);
      if (search_->holds(answersIn(answers))) {
        // Going forward the first match is the nearest. Going back, a later one in the same block
        // is nearer, so the block is searched to its end.
        if (forward) return line;
        found = line;
      }
      // Goes on after the whole line, so a line with several hits is split only once.
      at = static_cast<std::size_t>(index_->end(line) - base);
    }
    if (found >= 0) return found;
  }
  return -1;
}

void ViewState::filter() {
  // Ctrl-R in the prompt turns this copy; regex_ takes it over only when the new filter stands.
  bool regex = regex_;
  const std::optional<std::string> text = prompt("filter: ", "", false, &filters_, &regex);
  if (!text) return;
  std::optional<Matcher> before = std::move(shown_.filter);
  // An optional that was moved from still counts as holding a value, so it must be emptied for the
  // case of no filter.
  shown_.filter.reset();
  if (!text->empty()) {
    try {
      shown_.filter.emplace(names_, std::vector<std::string>{conditionText(*text)}, false, regex,
                            "value");
    } catch (...) {
      // A condition that cannot be parsed leaves the old filter in force; run() shows the reason.
      shown_.filter = std::move(before);
      throw;
    }
  }
  if (!rebuildOrder()) {
    shown_.filter = std::move(before);
    message_ = "filter stopped, records as before";
    return;
  }
  shown_.filterText = *text;
  regex_ = regex;
  shown_.moveTo(0);
  if (shown_.filter && shown_.count() == 0) message_ = "no record holds";
}

void ViewState::sortRising() { sortBy(false, false); }
void ViewState::sortFalling() { sortBy(true, false); }
void ViewState::sortAlsoRising() { sortBy(false, true); }
void ViewState::sortAlsoFalling() { sortBy(true, true); }

// Changes shown_.sort in place, because rebuildOrder() reads it there, and puts the copy back if
// the work is stopped. s on a field that is already the only key, rising, returns to line order; S
// there turns it to falling.
void ViewState::sortBy(bool descending, bool also) {
  std::vector<SortField> before = shown_.sort;
  std::vector<SortField>& sort = shown_.sort;
  const SortField field{col_, descending};
  if (!also) {
    if (sort.size() == 1 && sort[0].field == col_ && sort[0].descending == descending) {
      sort.clear();
      message_ = "line order";
    } else {
      sort = {field};
    }
  } else {
    // One more key; a field already a key changes its direction there.
    const auto at =
        std::find_if(sort.begin(), sort.end(), [&](const SortField& f) { return f.field == col_; });
    // The key keeps its rank: with field 2 rising, then field 0, the key ] on field 2 gives field
    // 2 falling, then field 0.
    if (at != sort.end()) {
      at->descending = descending;
    } else {
      sort.push_back(field);
    }
  }
  if (!rebuildOrder()) {
    sort = std::move(before);
    message_ = "sort stopped, order as before";
  }
}

// Makes the list of lines shown from shown_.filter and shown_.sort. The list is built aside and
// handed over at the end, so on false, after a stop, the old order still stands and the caller has
// only to put back the filter or sort it changed.
bool ViewState::rebuildOrder() {
  const ShownRecords& shown = shown_;
  if (!shown.filter && shown.sort.empty()) {
    rows_.clear();
    shown_.setOrder(std::nullopt);
    return true;
  }
  try {
    startWork();
    indexAll();
    const long long lines = index_->lines();
    // Only the leading fields that are needed are split out of each line: a filter reading 3
    // fields and a sort by field 5 (from 0) make 6.
    int wanted = shown.filter ? shown.filter->fieldsRead() : 0;
    for (const SortField& f : shown.sort) wanted = std::max(wanted, f.field + 1);
    wanted = std::max(wanted, 1);
    std::vector<std::uint32_t> order;
    std::vector<std::uint32_t> notRecords;
    std::optional<RecordSorter> sorter;
    long long done = 0;
    long long total = lines;
    if (!shown.sort.empty()) {
      sorter.emplace(shown.sort, std::min(sortMemoryBound(), kSortBound), options_.answerFile);
      // While the sorter sorts or writes a run with nothing to call back, its watch looks for
      // ESC and says how far the sort is: the share of the last step.
      sorter->watchWith([&] {
        if (options_.whileSorterWatches) options_.whileSorterWatches();
        working("sorting", done, total, kSortLookSteps);
      });
    }
    // The reader goes on from wherever the descriptor stands, and other reads may have moved it.
    if (::lseek(answers_->descriptor(), 0, SEEK_SET) < 0) {
      throw systemFault("cannot read answer file", options_.answerFile, errno);
    }
    const std::string what = sorter ? "sorting" : "filtering";
    RecordLines reader(answers_->descriptor(), options_.answerFile, wanted, kMaxItemBytes);
    RecordLine line;
    // Lines appended while this runs are past the number indexed above and are left out.
    while (reader.next(line) && line.number <= lines) {
      done = line.number;
      working(what, done, total);
      const auto at = static_cast<std::uint32_t>(line.number - 1);
      // A line that is no record has no answers to compare. Under a filter it is dropped; in a
      // sort alone it is kept aside, so that it still shows.
      if (!line.isRecord()) {
        if (!shown.filter) notRecords.push_back(at);
        continue;
      }
      if (shown.filter && !shown.filter->matches(line.items)) continue;
      if (sorter) {
        sorter->add(SortedRecord{line.number, line.offset, line.bytes.size()}, line.items);
      } else {
        order.push_back(at);
      }
    }
    if (sorter) {
      done = lines;
      total = 2 * lines;
      sorter->forEach([&](const SortedRecord& r) {
        working("sorting", done++, total);
        order.push_back(static_cast<std::uint32_t>(r.line - 1));
      });
    }
    // Taken before the other lines are added, so it marks where the sorted records end and the
    // lines that are no records begin, these in file order.
    shown_.sortedCount = sorter ? static_cast<long long>(order.size()) : 0;
    order.insert(order.end(), notRecords.begin(), notRecords.end());
    rows_.clear();
    shown_.setOrder(std::move(order));
  } catch (const WorkStopped&) {
    return false;
  }
  return true;
}

// Lets WorkStopped through to the caller. The lines indexed until then stay, so a later call goes
// on from there.
void ViewState::indexAll() {
  startWork();
  // A block a step: the share is of the file's bytes as they were at the start.
  const long long size = index_->fileSize();
  while (index_->extendBy(std::int64_t{1} << 20)) {
    working("counting", index_->scanned(), size, kBlockSteps);
  }
}

// ----- the prompt and the question -----

std::optional<std::string> ViewState::prompt(const std::string& label, std::string text, bool item,
                                             std::vector<std::string>* history, bool* regex) {
  // No value means given up; an empty text is an answer, which filter() for one takes as every
  // record.
  LineEditor editor(std::move(text), history, item, kMaxItemBytes);
  bool pasting = false;
  const auto paint = [&] {
    draw();
    std::string head = label;
    if (regex != nullptr && *regex) head += "(pattern) ";
    const int cols = screen_.cols();
    const int room = std::max(1, cols - static_cast<int>(head.size()) - 1);
    // The part of the line around the cursor shows.
    const std::size_t cursor = editor.cursor();
    // Once the cursor is past the room, the text is cut on the left: with 80 columns and a label
    // of 8 there is room for 71, so a cursor at 100 shows the text from 29 and stands in column
    // 80.
    const std::size_t from =
        cursor > static_cast<std::size_t>(room) ? cursor - static_cast<std::size_t>(room) : 0;
    const std::string shown = head + editor.text().substr(from);
    putRow(screen_, screen_.rows(), shown.substr(0, static_cast<std::size_t>(cols)), kStatus);
    screen_.setColours(kStatus.fg, kStatus.bg);
    screen_.move(screen_.rows(), static_cast<int>(head.size() + cursor - from) + 1);
  };
  for (;;) {
    const std::optional<Key> key = waitInput(paint);
    if (!key) continue;
    if (key->is(KeyName::PasteBegin) || key->is(KeyName::PasteEnd)) {
      pasting = key->is(KeyName::PasteBegin);
      continue;
    }
    if (pasting) {
      // Pasted text goes into the line as text, its line ends and other keys left out.
      if (key->isCharacter() && editor.take(*key) == LineEditor::Result::Refused) {
        terminal_.bell();
      }
      continue;
    }
    if (stopsWork(*key)) return std::nullopt;
    // Where the caller passes no `regex`, Ctrl-R goes to the editor like other keys.
    if (key->is(KeyName::Control) && key->number() == kCtrlR && regex != nullptr) {
      *regex = !*regex;
      continue;
    }
    switch (editor.take(*key)) {
      case LineEditor::Result::Edited:
        break;
      case LineEditor::Result::Done:
        // An entry equal to the last one is not stored twice, and beyond the limit the oldest
        // goes.
        if (history != nullptr && !editor.text().empty() &&
            (history->empty() || history->back() != editor.text())) {
          history->push_back(editor.text());
          if (history->size() > kHistory) history->erase(history->begin());
        }
        return editor.text();
      case LineEditor::Result::GaveUp:
        return std::nullopt;
      case LineEditor::Result::Refused:
        terminal_.bell();
        break;
    }
  }
}

// Returns only on a clear answer: y, n or the key that stops work. Enter and the rest ring the
// bell, so no habit of typing on can confirm.
bool ViewState::askYesNo(const std::string& question) {
  const auto paint = [&] {
    draw();
    const std::string text = question + " (y/n)";
    putRow(screen_, screen_.rows(), text, kStatus);
    screen_.setColours(kStatus.fg, kStatus.bg);
    screen_.move(screen_.rows(), std::min(screen_.cols(), static_cast<int>(text.size()) + 2));
  };
  for (;;) {
    const std::optional<Key> key = waitInput(paint);
    if (!key) continue;
    if (isChar(*key, 'y') || isChar(*key, 'Y')) return true;
    if (isChar(*key, 'n') || isChar(*key, 'N') || stopsWork(*key)) return false;
    if (key->is(KeyName::PasteBegin)) {
      dropPaste(paint);  // a paste answers nothing
    }
    terminal_.bell();
  }
}

// ----- card, help, print -----

Key ViewState::showPage(const std::string& title, const std::vector<PageEntry>& entries,
                        bool edgesEnd) {
  // The first text row shown, from 0. The rows are laid out anew on each round, so after a change
  // of the window the texts wrap to its new width.
  long long first = 0;
  for (;;) {
    const int rows = screen_.rows();
    const int cols = screen_.cols();
    const int body = std::max(1, rows - 2);
    // Each entry as rows at the window's width as it is now: the names in a column of their
    // own, as wide as the widest, the texts wrapped beside them.
    std::size_t nameWidth = 0;
    for (const PageEntry& e : entries) nameWidth = std::max(nameWidth, e.name.size());
    if (nameWidth > 0) nameWidth += 2;
    // Long names get at most half the window; resize() below cuts what does not fit.
    nameWidth = std::min(nameWidth, static_cast<std::size_t>(cols / 2));
    const int textWidth = std::max(1, cols - static_cast<int>(nameWidth));
    std::vector<std::string> lines;
    for (const PageEntry& e : entries) {
      if (e.name.empty() && e.text.empty()) {
        lines.emplace_back();
        continue;
      }
      bool firstRow = true;
      for (const std::string_view part : wrapRows(e.text, textWidth)) {
        std::string line = firstRow ? e.name : std::string();
        line.resize(nameWidth, ' ');
        line += part;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(std::move(line));
        firstRow = false;
      }
    }
    const long long total = static_cast<long long>(lines.size());
    const long long last = std::max<long long>(0, total - body);
    // A taller or wider window can leave fewer rows to scroll, so the place is brought back into
    // range.
    first = std::min(first, last);
    const auto paint = [&] {
      screen_.setColours(kText.fg, kText.bg);
      screen_.clear();
      putRow(screen_, 1, title, kStatus);
      for (int r = 0; r < body && first + r < total; ++r) {
        putRow(screen_, 2 + r, lines[static_cast<std::size_t>(first + r)], kText);
      }
      putRow(screen_, rows,
             std::string(" Up, Down, PgUp, PgDn, Home, End: scroll ") + static_cast<char>(kBar) +
                 (edgesEnd ? " n, N: the next, the previous record " + std::string(1, kBar) : "") +
                 " any other key: back",
             kStatus);
      screen_.setColours(kText.fg, kText.bg);
      screen_.move(rows, cols);
    };
    // The size the page was laid out for, since the window can change during the wait.
    const int shownRows = screen_.rows();
    const int shownCols = screen_.cols();
    const std::optional<Key> key = waitInput(paint);
    if (!key) continue;
    if (screen_.rows() != shownRows || screen_.cols() != shownCols) {
      // Resized meanwhile: the key is taken on the page as it is now.
      first = 0;
    }
    if (key->is(KeyName::Down) || key->is(KeyName::Up)) {
      const bool down = key->is(KeyName::Down);
      // On a card the edges lead to the neighbouring record. A card that fits the window has
      // `last` 0, so there every Up or Down leaves the page.
      if (edgesEnd && ((down && first >= last) || (!down && first == 0))) return *key;
      first = down ? std::min(first + 1, last) : std::max<long long>(0, first - 1);
    } else if (key->is(KeyName::PageDown) || isChar(*key, ' ')) {
      first = std::min(first + body, last);
    } else if (key->is(KeyName::PageUp)) {
      first = std::max<long long>(0, first - body);
    } else if (key->is(KeyName::Home)) {
      first = 0;
    } else if (key->is(KeyName::End)) {
      first = last;
    } else if (key->is(KeyName::PasteBegin)) {
      dropPaste(paint);
    } else {
      return *key;
    }
  }
}

// Each round shows the record under the cursor. The page's last key decides whether the cursor
// moves on or the card closes, so the table is left on the record last seen.
void ViewState::showCard() {
  for (;;) {
    if (shown_.count() == 0) return terminal_.bell();
    const long long pos = shown_.cursor();
    const long long line = shown_.lineAt(pos);
    const Record answers = answersOf(line);
    std::vector<PageEntry> entries;
    for (std::size_t k = 0; k < kFieldCount; ++k) entries.push_back({header_[k] + ":", answers[k]});
    const Key key =
        showPage(" record " + std::to_string(pos + 1) + " (line " + std::to_string(line + 1) + ") ",
                 entries, true);
    long long to = pos;
    if (key.is(KeyName::Down) || isChar(key, 'n')) {
      to = pos + 1;
    } else if (key.is(KeyName::Up) || isChar(key, 'N')) {
      to = pos - 1;
    } else {
      return;
    }
    // In line order this also indexes further, so the cards go on past the lines the table has
    // shown.
    moveTo(to);
    if (shown_.cursor() == pos) terminal_.bell();  // no record that way
  }
}

void ViewState::showHelp() {
  std::vector<PageEntry> entries{{"", "Keys of the table"}, {"", ""}};
  for (const ViewKey& k : tableKeys()) entries.push_back({k.shown, k.help});
  entries.push_back({"", ""});
  entries.push_back({"",
                     "In a prompt: Left, Right, Home, End, Backspace, Delete, Ctrl-U, Ctrl-W; "
                     "Up, Down: the entries before; ESC gives up."});
  // The key that closes the page is dropped and does not act on the table.
  showPage(" quill view ", entries, false);
}

void ViewState::printRecord() { printRecords(false); }

void ViewState::printShown() {
  const long long count = shown_.count();
  if (count > bodyRows() && !askYesNo("print all " + plural(count, "record") + " shown?")) {
    message_ = "nothing was printed";
    return;
  }
  printRecords(true);
}

// Prints the record under the cursor, or with `all` every record shown, in the order shown. The
// printer gets endJob() when all were sent and abandon() after a stop or a Fault, which is why
// Fault is caught here and not left to run().
void ViewState::printRecords(bool all) {
  const long long count = shown_.count();
  if (count == 0) return terminal_.bell();
  const long long from = all ? 0 : shown_.cursor();
  const long long to = all ? count : from + 1;
  long long number = 0;
  try {
    startWork();
    for (long long at = from; at < to; ++at) {
      // The look for a stop comes before a record begins, so a stop never cuts one in two, and
      // `number` is then the count of whole records sent.
      working("printing", at - from, to - from);
      const long long line = shown_.lineAt(at);
      if (!row(line).record) continue;
      const Record answers = answersOf(line);
      // Counts only what is printed: among 5 lines with one that is no record, the headings run
      // from 1 to 4.
      printer_.line(matchHeading(++number));
      for (std::size_t k = 0; k < kFieldCount; ++k)
        printer_.line(reportLine(names_[k], answers[k]));
      printer_.recordDone();
    }
    printer_.endJob();
    message_ = plural(number, "record") + " sent to the printer";
  } catch (const WorkStopped&) {
    // The whole records sent so far are printed; the rest is not sent.
    printer_.abandon();
    message_ = "print stopped; " + plural(number, "record") + " went to the printer";
  } catch (const Fault& e) {
    printer_.abandon();
    message_ = screenBytes(e.what());
  }
}

// ----- the rest -----

void ViewState::suspend() { terminal_.suspend(); }

void ViewState::interrupt() {
  // As SIGINT ends every program of the system: the status of the signal, nothing said.
  throw SessionEnded(128 + SIGINT, "interrupted");
}
// Empty on purpose: the message is cleared by run() before the action, and the count by handle()
// after it.
void ViewState::giveUp() {}
// Only sets the flag; run() puts the terminal back once the action has returned.
void ViewState::leave() { leaving_ = true; }

}  // namespace quill::cli
