// The table view's database and its picture: the files opened, the records shown and their
// rows read, the columns placed, and the header, the rows and the status row as cells.
#include "view/table_view.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/fault.h"
#include "core/failure.h"
#include "core/lossless.h"
#include "core/record_sort.h"
#include "files/answer_rules.h"
#include "files/database.h"
#include "files/record_lines.h"
#include "model/cp437.h"
#include "model/item_limit.h"
#include "view/cells.h"
#include "view/view_state.h"

namespace quill::cli {
namespace {

// The header in the screens' yellow. Marks that must show without colours carry a style too.
constexpr Pair kHeader{14, 1, Pair::kUnderline};
constexpr Pair kRule{7, 1, 0};
constexpr Pair kMatch{14, 1, Pair::kUnderline};
constexpr Pair kBadLine{14, 4, 0};
constexpr Pair kCursorCell{15, 1, 0};

Pair onCursorRow(Pair pair) {
  pair.style |= Pair::kReverse;
  return pair;
}

}  // namespace

std::string screenBytes(std::string_view utf8) {
  std::string out;
  if (!lossless::appendBytes(out, utf8)) return out;
  // Not UTF-8 throughout: every byte outside printable ASCII as '?'.
  out.clear();
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    out += (b >= 0x20 && b < 0x7F) ? c : '?';
  }
  return out;
}

ViewState::ViewState(Terminal& terminal, Printer& printer, const ViewOptions& options)
    : terminal_(terminal),
      printer_(printer),
      options_(options),
      shown_([this] { return index_->lines(); }) {
  Database db = openDatabase(options.fieldFile, options.answerFile);
  names_ = db.names;
  field_ = std::move(db.field);
  answers_ = std::move(db.answers);
  index_ = std::make_unique<LineIndex>(answers_->descriptor(), options.answerFile);
  if (!options.conditions.empty()) {
    // Refused here, before the terminal is taken, as find refuses them.
    Matcher(names_, options.conditions, options.any, options.regex, "value");
  }
  shownFile_ = screenBytes(options.answerFile);
  for (std::size_t k = 0; k < kFieldCount; ++k) {
    header_[k] = names_[k].empty() ? "FIELD " + std::to_string(k + 1) : names_[k];
  }
}

// ----- the lines read -----

const ViewRow& ViewState::row(long long line) {
  auto found = rows_.find(line);
  if (found != rows_.end()) return found->second;
  if (rows_.size() > 4096) rows_.clear();
  ViewRow& row = rows_[line];
  // The line a block at a time, whatever its length: each item's start is kept, its length
  // counted.
  const long long from = index_->begin(line);
  const long long to = index_->end(line);  // after its LF
  // The first block, which holds the whole line, its line end too, where the line is short.
  std::string block;
  index_->read(from, std::min(to, from + static_cast<long long>(kRowRead)), block);
  bool crlf = false;
  if (to - from >= 2 && static_cast<long long>(block.size()) == to - from) {
    crlf = block[block.size() - 2] == '\r';
  } else if (to - from >= 2) {
    std::string end;
    index_->read(to - 2, to - 1, end);
    crlf = end == "\r";
  }
  const long long contentEnd = to - 1 - (crlf ? 1 : 0);
  int count = 0;
  long long length = 0;
  const auto endItem = [&] {
    if (count < kFieldCount) {
      const auto k = static_cast<std::size_t>(count);
      row.lengths[k] = length;
      widest_[k] = std::max(widest_[k], static_cast<int>(std::min<long long>(length, 1 << 20)));
    }
    ++count;
    length = 0;
  };
  for (long long at = from; at < contentEnd; at += static_cast<long long>(kRowRead)) {
    const long long stop = std::min(contentEnd, at + static_cast<long long>(kRowRead));
    if (at == from) {
      block.resize(std::min(block.size(), static_cast<std::size_t>(stop - at)));
    } else {
      index_->read(at, stop, block);
    }
    if (block.empty()) break;  // cut short meanwhile
    const char* p = block.data();
    const char* const end = p + block.size();
    while (p < end) {
      const char* comma =
          static_cast<const char*>(std::memchr(p, ',', static_cast<std::size_t>(end - p)));
      const char* const stop = comma != nullptr ? comma : end;
      if (count < kFieldCount) {
        std::string& item = row.items[static_cast<std::size_t>(count)];
        const std::size_t room = kCellRead - std::min(kCellRead, item.size());
        item.append(p, std::min(room, static_cast<std::size_t>(stop - p)));
      }
      length += stop - p;
      if (comma == nullptr) break;
      endItem();
      p = comma + 1;
    }
  }
  endItem();
  row.itemCount = count;
  row.record = count == kFieldCount;
  if (!row.record) {
    row.problem = "line " + std::to_string(line + 1) + ": " + itemCountProblem(count);
  } else if (!crlf) {
    row.problem = "line " + std::to_string(line + 1) + ": line ends in LF alone, not CR LF";
  }
  return row;
}

Record ViewState::answersOf(long long line) const {
  const std::string text = index_->text(line);
  const SplitLine split = splitRecordLine(text);
  Record out;
  for (std::size_t k = 0; k < kFieldCount; ++k) out[k] = split.items[k];
  return out;
}

// ----- the picture -----

void ViewState::fixGutter() {
  // The lines to come, guessed from those found so far: the whole file at their mean length,
  // with room for a quarter more.
  const long long size = index_->fileSize();
  long long guess = index_->lines();
  if (index_->lines() > 0 && !index_->complete()) {
    const long long found = index_->begin(index_->lines());
    guess = static_cast<long long>(static_cast<double>(size) / static_cast<double>(found) *
                                   static_cast<double>(index_->lines()) * 1.25) +
            1;
  }
  gutterDigits_ = std::max(3, static_cast<int>(std::to_string(guess).size()));
}

int ViewState::gutterWidth() const {
  const int digits = static_cast<int>(std::to_string(index_->lines()).size());
  return std::max(gutterDigits_, digits) + 1;
}

int ViewState::columnCap() const {
  return std::max(8, std::min(40, (screen_.cols() - gutterWidth() - 1) / 2));
}

int ViewState::columnWidth(int k) const {
  const auto i = static_cast<std::size_t>(k);
  if (hidden_[i]) return 0;
  if (wide_[i]) {
    return std::max(1, std::min(screen_.cols() - gutterWidth() - 1, std::max(widest_[i], 1)));
  }
  const int header = static_cast<int>(std::min<std::size_t>(header_[i].size(), 12));
  return std::max(1, std::min(columnCap(), std::max(header, widest_[i])));
}

void ViewState::placeColumns() {
  if (col_ < left_) left_ = col_;
  const int room = screen_.cols() - gutterWidth();
  for (;;) {
    int used = 0;
    for (int k = left_; k <= col_; ++k) {
      if (!hidden_[static_cast<std::size_t>(k)]) used += columnWidth(k) + 1;
    }
    if (used <= room || left_ == col_) break;
    ++left_;
  }
}

void ViewState::resizeScreen() {
  const WindowSize size = terminal_.windowSize();
  if (size.rows != screen_.rows() || size.cols != screen_.cols()) {
    screen_ = Screen(std::max(size.rows, 1), std::max(size.cols, 1));
  }
  shown_.setPage(bodyRows());
}

void ViewState::draw() {
  screen_.setColours(kText.fg, kText.bg);
  screen_.clear();
  // Reading the shown rows first lets their widths count in this picture.
  const int body = bodyRows();
  const long long count = shown_.count();
  const long long top = shown_.top();
  const long long cursor = shown_.cursor();
  for (int r = 0; r < body && top + r < count; ++r) row(shown_.lineAt(top + r));
  placeColumns();
  drawHeader();
  for (int r = 0; r < body; ++r) {
    const long long pos = top + r;
    if (pos >= count) break;
    drawRow(2 + r, pos);
  }
  drawStatus();
  // The terminal's cursor on the blank after the cursor row's number, where it hides no letter
  // (a terminal shows it as a block over the cell).
  screen_.setColours(kText.fg, kText.bg);
  screen_.move(count == 0 ? 2 : 2 + static_cast<int>(cursor - top), gutterWidth());
}

void ViewState::drawHeader() {
  const int g = gutterWidth();
  putText(screen_, 1, 1, g, "#", kHeader);
  int x = g + 1;
  for (int k = left_; k < kFieldCount && x <= screen_.cols(); ++k) {
    if (hidden_[static_cast<std::size_t>(k)]) continue;
    const int w = std::min(columnWidth(k), screen_.cols() - x + 1);
    const Pair pair = k == col_ ? Pair{15, 1, Pair::kUnderline | Pair::kReverse} : kHeader;
    putText(screen_, 1, x, w, header_[static_cast<std::size_t>(k)], pair);
    x += w;
    if (x <= screen_.cols()) screen_.put(1, x++, Cell{kBar, kRule, false});
  }
}

void ViewState::drawRow(int screenRow, long long pos) {
  const long long line = shown_.lineAt(pos);
  const ViewRow& r = row(line);
  const bool current = pos == shown_.cursor();
  const Pair base = r.record ? kText : kBadLine;
  const Pair textPair = current ? onCursorRow(base) : base;
  const int g = gutterWidth();
  std::string number = std::to_string(line + 1);
  if (!r.record) number = "!" + number;
  number.insert(
      0, static_cast<std::size_t>(std::max<int>(0, g - 1 - static_cast<int>(number.size()))), ' ');
  putText(screen_, screenRow, 1, g, number + " ", current ? onCursorRow(kRule) : kRule);
  int x = g + 1;
  for (int k = left_; k < kFieldCount && x <= screen_.cols(); ++k) {
    const auto i = static_cast<std::size_t>(k);
    if (hidden_[i]) continue;
    const int w = std::min(columnWidth(k), screen_.cols() - x + 1);
    Pair pair = textPair;
    const bool match = search_ && search_->fieldHolds(r.items[i]);
    if (match) pair = current ? onCursorRow(kMatch) : kMatch;
    if (current && k == col_) {
      // The cursor's cell stands out of its reversed row without colours too: not reversed,
      // underlined; a match on the row is reversed and underlined.
      pair = Pair{kCursorCell.fg, kCursorCell.bg, Pair::kUnderline};
      if (match) pair.fg = kMatch.fg;
    }
    const std::string& item = r.items[i];
    const bool more = r.lengths[i] > static_cast<long long>(item.size());
    putText(screen_, screenRow, x, w, item, pair, more);
    x += w;
    if (x <= screen_.cols()) {
      screen_.put(screenRow, x++, Cell{kBar, current ? onCursorRow(kRule) : kRule, false});
    }
  }
  // The rest of the cursor row marked too.
  if (current) {
    for (; x <= screen_.cols(); ++x)
      screen_.put(screenRow, x, Cell{' ', onCursorRow(kText), false});
  }
}

void ViewState::drawStatus() {
  const int bottom = screen_.rows();
  const std::string bar = std::string(" ") + static_cast<char>(kBar) + " ";
  // A long name gives way to its last part, so that the count and the message show.
  std::string name = shownFile_;
  if (name.size() > static_cast<std::size_t>(screen_.cols() / 4)) {
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos && slash + 1 < name.size()) name.erase(0, slash + 1);
  }
  std::string text = " " + name + bar;
  const long long count = shown_.count();
  const std::string total = std::to_string(index_->lines()) + (index_->complete() ? "" : "+");
  text += "record " + std::to_string(count == 0 ? 0 : shown_.cursor() + 1) + " of " +
          (shown_.filter ? std::to_string(count) : total);
  if (shown_.filter) text += bar + "filtered: " + std::to_string(count) + " of " + total;
  if (!shown_.sort.empty()) {
    text += bar + "sort:";
    for (const SortField& f : shown_.sort) {
      text += " " + header_[static_cast<std::size_t>(f.field)] + (f.descending ? " \x19" : " \x18");
    }
  }
  std::string note = message_;
  if (note.empty() && count > 0) note = row(shown_.lineAt(shown_.cursor())).problem;
  if (note.empty() && index_->complete() && index_->halfLineBytes() > 0) {
    note = "the last line has no line end, as after a cut-off write";
  }
  if (note.empty()) {
    putRow(screen_, bottom, text, kStatus);
    return;
  }
  text += bar + note;
  const auto cols = static_cast<std::size_t>(screen_.cols());
  if (text.size() <= cols) {
    putRow(screen_, bottom, text, kStatus);
    return;
  }
  // A message longer than the row is read whole on the rows above it, the status below.
  const std::string whole = " " + note;
  const std::vector<std::string_view> parts = wrapRows(whole, screen_.cols());
  const int first = std::max(2, bottom - static_cast<int>(parts.size()));
  for (int r = first; r < bottom; ++r) {
    putRow(screen_, r, parts[static_cast<std::size_t>(r - first)], kStatus);
  }
  putRow(screen_, bottom, text.substr(0, text.size() - note.size() - bar.size()), kStatus);
}

}  // namespace quill::cli
