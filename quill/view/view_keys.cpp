// The table view's keys: moving, searching, filtering, sorting, the card, the help page,
// printing; the prompt on the status row and the main loop.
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
#include "view/view_state.h"

namespace quill::cli {
namespace {

constexpr int kCtrlR = 0x12;
// The most memory a sort takes before it spills runs beside the answer file (less where
// QUILL_SORT_MEMORY says so).
constexpr std::size_t kSortBound = std::size_t{64} << 20;

bool isChar(const Key& key, char32_t ch) { return key.isCharacter() && key.ch() == ch; }

// The text as the condition parser takes it: code page 437 bytes as UTF-8.
std::string conditionText(const std::string& bytes) { return lossless::toUtf8(bytes); }

const std::vector<std::string> kHelp = {
    "Keys of the table",
    "",
    "  Up, Down, PgUp, PgDn    move by record or by page",
    "  Home, End (g, G)        the first or the last record",
    "  Left, Right, Tab,       move by field",
    "  Shift-Tab",
    "  / TEXT Enter            search every answer for TEXT, ignoring case",
    "  n, N                    the next or the previous match",
    "  f CONDITION Enter       keep the records that hold, as find takes conditions",
    "                          (Ctrl-R: ~ and ^ take patterns, as --regex)",
    "  F                       every record again",
    "  s, S                    sort by this field, rising or falling; again: unsorted",
    "  Enter                   the record as a card",
    "  e                       correct the answer under the cursor",
    "  a                       add a record",
    "  d                       remove the record (after y or n)",
    "  u                       undo the last change of this session",
    "  p, P                    print the record, or every record shown",
    "  ?                       this page",
    "  q, ESC                  leave",
};

}  // namespace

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

Key ViewState::nextKey(bool live) {
  if (auto key = terminal_.pollKey()) return *key;
  for (;;) {
    // The rest of the index is found while no key waits, a block at a time.
    const bool indexing = !index_->complete();
    present();
    const int fd = live ? watchFd() : -1;
    std::chrono::milliseconds wait(-1);
    if (indexing) {
      wait = std::chrono::milliseconds(0);
    } else if (live && polling_) {
      wait = kLook;
    }
    const Wake wake = terminal_.waitAny(fd, wait);
    if (wake.key) return *wake.key;
    if (wake.resized) {
      resizeScreen();
      continue;
    }
    if (wake.watched || (live && polling_ && !indexing)) {
      // A file that cannot be read again (gone, unreadable) is said, and the view goes on.
      try {
        lookAtFile();
      } catch (const Failure& e) {
        message_ = screenBytes(e.what());
      } catch (const Fault& e) {
        message_ = screenBytes(e.what());
      }
      continue;
    }
    if (indexing) index_->extendBy(std::int64_t{8} << 20);
  }
}

void ViewState::run() {
  terminal_.followWindow(kLeastViewWindow, "quill view needs a window of at least " +
                                               std::to_string(kLeastViewWindow.cols) + " x " +
                                               std::to_string(kLeastViewWindow.rows));
  resizeScreen();
  if (options_.live) startWatching();
  index_->extendTo(bodyRows());
  if (!options_.conditions.empty()) {
    filter_.emplace(names_, options_.conditions, options_.any, options_.regex, "value");
    for (const std::string& c : options_.conditions) {
      filterText_ += (filterText_.empty() ? "" : " ") + c;
    }
    regex_ = options_.regex;
    rebuildOrder();
  }
  for (;;) {
    const Key key = nextKey(options_.live);
    message_.clear();
    try {
      if (!handle(key)) break;
    } catch (const Failure& e) {
      message_ = screenBytes(e.what());
    } catch (const Fault& e) {
      message_ = screenBytes(e.what());
    }
  }
  terminal_.leave(Leave::Restore);
}

bool ViewState::handle(const Key& key) {
  const int page = bodyRows();
  if (key.is(KeyName::Escape) || isChar(key, 'q')) return false;
  if (key.is(KeyName::Up) || isChar(key, 'k')) {
    moveTo(pos_ - 1);
  } else if (key.is(KeyName::Down) || isChar(key, 'j')) {
    moveTo(pos_ + 1);
  } else if (key.is(KeyName::PageUp)) {
    top_ = std::max<long long>(0, top_ - page);
    moveTo(pos_ - page);
  } else if (key.is(KeyName::PageDown)) {
    if (!order_) index_->extendTo(top_ + 2 * page);
    top_ = std::min(top_ + page, std::max<long long>(0, shownCount() - page));
    moveTo(pos_ + page);
  } else if (key.is(KeyName::Home) || isChar(key, 'g')) {
    moveTo(0);
  } else if (key.is(KeyName::End) || isChar(key, 'G')) {
    index_->extendAll();
    moveTo(shownCount() - 1);
  } else if (key.is(KeyName::Left)) {
    col_ = std::max(0, col_ - 1);
  } else if (key.is(KeyName::Right) || key.is(KeyName::Tab)) {
    col_ = std::min(kFieldCount - 1, col_ + 1);
  } else if (key.is(KeyName::BackTab)) {
    col_ = std::max(0, col_ - 1);
  } else if (isChar(key, '/')) {
    search(true, false);
  } else if (isChar(key, 'n')) {
    search(true, true);
  } else if (isChar(key, 'N')) {
    search(false, true);
  } else if (isChar(key, 'f')) {
    filter();
  } else if (isChar(key, 'F')) {
    if (filter_) {
      filter_.reset();
      filterText_.clear();
      const long long line = shownCount() > 0 ? lineAt(pos_) : 0;
      rebuildOrder();
      if (!order_) moveTo(line);
      message_ = "every record";
    }
  } else if (isChar(key, 's')) {
    sortBy(false);
  } else if (isChar(key, 'S')) {
    sortBy(true);
  } else if (key.is(KeyName::Enter)) {
    showCard();
  } else if (isChar(key, '?')) {
    showHelp();
  } else if (isChar(key, 'e')) {
    editAnswer();
  } else if (isChar(key, 'a')) {
    addRecord();
  } else if (isChar(key, 'd')) {
    removeRecord();
  } else if (isChar(key, 'u')) {
    undo();
  } else if (isChar(key, 'p')) {
    printRecords(false);
  } else if (isChar(key, 'P')) {
    printRecords(true);
  } else {
    terminal_.bell();
  }
  return true;
}

// ----- the prompt -----

std::optional<std::string> ViewState::prompt(const std::string& label, std::string text, bool item,
                                             bool* regex) {
  for (;;) {
    draw();
    const int row = screen_.rows();
    const int cols = screen_.cols();
    std::string head = label;
    if (regex != nullptr && *regex) head += "(pattern) ";
    const int room = std::max(1, cols - static_cast<int>(head.size()) - 1);
    // The end of the text, where the typing is, always shows.
    const std::size_t from = text.size() > static_cast<std::size_t>(room)
                                 ? text.size() - static_cast<std::size_t>(room)
                                 : 0;
    const std::string shown = head + text.substr(from);
    for (int c = 1; c <= cols; ++c) {
      const auto i = static_cast<std::size_t>(c - 1);
      screen_.put(
          row, c,
          Cell{static_cast<unsigned char>(i < shown.size() ? shown[i] : ' '), kStatus, false});
    }
    screen_.setColours(15, 4);
    screen_.move(row, std::min(cols, static_cast<int>(shown.size()) + 1));
    terminal_.present(screen_);
    // Keys typed ahead (a paste) are taken without a picture between them.
    std::optional<Key> key = terminal_.pollKey();
    for (;;) {
      if (!key) {
        const Wake wake = terminal_.waitAny(-1, std::chrono::milliseconds(-1));
        if (wake.resized) {
          resizeScreen();
          break;
        }
        if (!wake.key) continue;
        key = wake.key;
      }
      if (key->is(KeyName::Enter)) return text;
      if (key->is(KeyName::Escape)) return std::nullopt;
      if (key->is(KeyName::Backspace)) {
        if (!text.empty()) text.pop_back();
      } else if (key->is(KeyName::Control) && key->number() == kCtrlR && regex != nullptr) {
        *regex = !*regex;
      } else if (key->isCharacter()) {
        const auto byte = cp437::byteFor(key->ch());
        if (!byte || (item && *byte == ',') || text.size() >= kMaxItemBytes) {
          terminal_.bell();
        } else {
          text += static_cast<char>(*byte);
        }
      }
      key = terminal_.pollKey();
      if (!key) break;  // nothing more typed: the picture
    }
  }
}

bool ViewState::askYesNo(const std::string& question) {
  for (;;) {
    const std::optional<std::string> reply = prompt(question + " (y/n) ", "", true);
    if (!reply || *reply == "n" || *reply == "N") return false;
    if (*reply == "y" || *reply == "Y") return true;
    terminal_.bell();
  }
}

// ----- search, filter, sort -----

void ViewState::search(bool forward, bool fromNext) {
  if (!fromNext || !search_) {
    const std::optional<std::string> text = prompt("/", search_ ? search_->text() : "", false);
    if (!text) return;
    if (text->empty()) {
      search_.reset();
      return;
    }
    search_.emplace(names_, *text);
  }
  const long long count = [&] {
    if (!order_) index_->extendAll();
    return shownCount();
  }();
  if (count == 0) return;
  const long long start = fromNext ? pos_ + (forward ? 1 : -1) : pos_;
  if (!order_) {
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
    for (long long n = 0; n < count; ++n) {
      long long at = forward ? start + n : start - n;
      at = ((at % count) + count) % count;
      const Record answers = answersOf(lineAt(at));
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
  message_ = "\"" + search_->text() + "\" is in no record shown";
}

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
      a = std::clamp(index_->lineOf(std::max(index_->begin(b) - kBlock, index_->begin(from))) + 1,
                     from, b - 1);
    }
    done += b - a;
    const long long base = index_->begin(a);
    index_->read(base, index_->begin(b), block);
    const auto& folded = fold::table();
    for (char& c : block) c = static_cast<char>(folded[static_cast<unsigned char>(c)]);
    long long found = -1;  // going back: the last match of the block
    std::size_t at = 0;
    while (at < block.size()) {
      const void* hit = needle.empty() ? block.data() + at
                                       : ::memmem(block.data() + at, block.size() - at,
                                                  needle.data(), needle.size());
      if (hit == nullptr) break;
      const long long line = index_->lineOf(base + (static_cast<const char*>(hit) - block.data()));
      const Record answers = answersOf(line);
      if (search_->holds(answersIn(answers))) {
        if (forward) return line;
        found = line;
      }
      at = static_cast<std::size_t>(index_->end(line) - base);
    }
    if (found >= 0) return found;
  }
  return -1;
}

void ViewState::filter() {
  bool regex = regex_;
  const std::optional<std::string> text = prompt("filter: ", filterText_, false, &regex);
  if (!text) return;
  if (text->empty()) {
    filter_.reset();
    filterText_.clear();
  } else {
    filter_.emplace(names_, std::vector<std::string>{conditionText(*text)}, false, regex, "value");
    filterText_ = *text;
    regex_ = regex;
  }
  rebuildOrder();
  pos_ = 0;
  top_ = 0;
  clampCursor();
  if (filter_ && shownCount() == 0) message_ = "no record holds";
}

void ViewState::sortBy(bool descending) {
  if (sort_ && sort_->field == col_ && sort_->descending == descending) {
    sort_.reset();
    message_ = "line order";
  } else {
    sort_ = SortField{col_, descending};
  }
  const long long line = shownCount() > 0 ? lineAt(pos_) : 0;
  rebuildOrder();
  // The cursor stays on its record.
  if (!order_) {
    moveTo(line);
    return;
  }
  const auto at = std::find(order_->begin(), order_->end(), static_cast<std::uint32_t>(line));
  moveTo(at == order_->end() ? 0 : at - order_->begin());
}

void ViewState::rebuildOrder() {
  rows_.clear();
  if (!filter_ && !sort_) {
    order_.reset();
    clampCursor();
    return;
  }
  index_->extendAll();
  const long long lines = index_->lines();
  int wanted = filter_ ? filter_->fieldsRead() : 0;
  if (sort_) wanted = std::max(wanted, sort_->field + 1);
  wanted = std::max(wanted, 1);
  std::vector<std::uint32_t> order;
  std::vector<std::uint32_t> notRecords;
  std::optional<RecordSorter> sorter;
  if (sort_) {
    sorter.emplace(std::vector<SortField>{*sort_}, std::min(sortMemoryBound(), kSortBound),
                   options_.answerFile);
  }
  if (::lseek(answers_->descriptor(), 0, SEEK_SET) < 0) {
    throw systemFault("cannot read answer file", options_.answerFile, errno);
  }
  RecordLines reader(answers_->descriptor(), options_.answerFile, wanted, kMaxItemBytes);
  RecordLine line;
  while (reader.next(line) && line.number <= lines) {
    const auto at = static_cast<std::uint32_t>(line.number - 1);
    if (!line.isRecord()) {
      if (!filter_) notRecords.push_back(at);
      continue;
    }
    if (filter_ && !filter_->matches(line.items)) continue;
    if (sorter) {
      sorter->add(SortedRecord{line.number, line.offset, line.bytes.size()}, line.items);
    } else {
      order.push_back(at);
    }
  }
  if (sorter) {
    sorter->forEach(
        [&](const SortedRecord& r) { order.push_back(static_cast<std::uint32_t>(r.line - 1)); });
  }
  order.insert(order.end(), notRecords.begin(), notRecords.end());
  order_ = std::move(order);
  clampCursor();
}

// ----- card, help, print -----

void ViewState::showPage(const std::string& title, const std::vector<std::string>& paragraphs) {
  long long first = 0;
  for (;;) {
    const int rows = screen_.rows();
    const int cols = screen_.cols();
    const int body = std::max(1, rows - 2);
    // Each paragraph wrapped to the window's width as it is now: where its rows begin.
    const auto width = static_cast<std::size_t>(std::max(1, cols));
    std::vector<long long> startRow;
    long long total = 0;
    for (const std::string& p : paragraphs) {
      startRow.push_back(total);
      total += std::max<long long>(1, static_cast<long long>((p.size() + width - 1) / width));
    }
    const long long last = std::max<long long>(0, total - body);
    first = std::min(first, last);
    screen_.setColours(15, 1);
    screen_.clear();
    putTextRow(1, title, kStatus);
    for (int r = 0; r < body && first + r < total; ++r) {
      const long long i = first + r;
      const auto p = static_cast<std::size_t>(
          std::upper_bound(startRow.begin(), startRow.end(), i) - startRow.begin() - 1);
      const std::size_t at = static_cast<std::size_t>(i - startRow[p]) * width;
      putTextRow(2 + r, paragraphs[p].substr(std::min(at, paragraphs[p].size()), width), kText);
    }
    putTextRow(rows,
               " Up, Down, PgUp, PgDn, Home, End: scroll " +
                   std::string(1, static_cast<char>(kBar)) + " any other key: back",
               kStatus);
    screen_.setColours(15, 1);
    screen_.move(rows, cols);
    terminal_.present(screen_);
    Wake wake = terminal_.waitAny(-1, std::chrono::milliseconds(-1));
    if (wake.resized) {
      resizeScreen();
      continue;
    }
    if (!wake.key) continue;
    const Key& key = *wake.key;
    if (key.is(KeyName::Down)) {
      first = std::min(first + 1, last);
    } else if (key.is(KeyName::Up)) {
      first = std::max<long long>(0, first - 1);
    } else if (key.is(KeyName::PageDown)) {
      first = std::min(first + body, last);
    } else if (key.is(KeyName::PageUp)) {
      first = std::max<long long>(0, first - body);
    } else if (key.is(KeyName::Home)) {
      first = 0;
    } else if (key.is(KeyName::End)) {
      first = last;
    } else {
      return;
    }
  }
}

void ViewState::showCard() {
  if (shownCount() == 0) return;
  const long long line = lineAt(pos_);
  const Record answers = answersOf(line);
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < kFieldCount; ++k) lines.push_back(header_[k] + ": " + answers[k]);
  showPage(" record " + std::to_string(pos_ + 1) + " (line " + std::to_string(line + 1) + ") ",
           lines);
}

void ViewState::showHelp() { showPage(" quill view ", kHelp); }

void ViewState::printRecords(bool all) {
  const long long count = shownCount();
  if (count == 0) return;
  const long long from = all ? 0 : pos_;
  const long long to = all ? count : pos_ + 1;
  try {
    long long number = 0;
    for (long long at = from; at < to; ++at) {
      const long long line = lineAt(at);
      if (!row(line).record) continue;
      const Record answers = answersOf(line);
      printer_.line(matchHeading(++number));
      for (std::size_t k = 0; k < kFieldCount; ++k)
        printer_.line(reportLine(names_[k], answers[k]));
      printer_.recordDone();
    }
    printer_.endJob();
    message_ =
        std::to_string(number) + (number == 1 ? " record" : " records") + " sent to the printer";
  } catch (const Fault& e) {
    printer_.abandon();
    message_ = screenBytes(e.what());
  }
}

}  // namespace quill::cli
