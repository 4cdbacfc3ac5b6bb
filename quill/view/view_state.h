// ViewState: what the table view holds and shows: the database, the line index, the records
// shown (all, or those a filter kept, sorted or not), the cursor, the screen and the changes
// this session made. Its parts are in table_view.cpp (the picture), view_keys.cpp (the keys and
// prompts), view_changes.cpp (corrections) and view_live.cpp (watching the file).
#pragma once

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/owned_fd.h"
#include "core/condition.h"
#include "core/sort_order.h"
#include "datafiles.h"
#include "files/answer_rewrite.h"
#include "files/open_file.h"
#include "files/printer.h"
#include "model/screen.h"
#include "terminal/terminal.h"
#include "view/line_index.h"
#include "view/table_view.h"

namespace quill::cli {

// The colours of the view: the screens' blue, the status row and the prompts in their label red;
// and the bar between the parts of a status row.
inline constexpr Pair kText{15, 1, 0};
inline constexpr Pair kStatus{15, 4, 0};
inline constexpr unsigned char kBar = 0xB3;  // │

// A UTF-8 text (a file name, a message) as code page 437 bytes for the screen; a text that is
// not UTF-8 with '?' for each byte outside printable ASCII.
std::string screenBytes(std::string_view utf8);

// One line as the table shows it: the start of each item, enough for a column, and its length.
struct ViewRow {
  std::array<std::string, kFieldCount> items;
  std::array<long long, kFieldCount> lengths{};
  int itemCount = 0;
  bool record = true;   // ten items
  std::string problem;  // what check says of the line, or empty
};

// The search text, as ~TEXT tests it in every field.
class SearchText {
 public:
  SearchText(const FieldNames& names, const std::string& text);
  // Whether the one answer holds the text.
  bool fieldHolds(std::string_view answer) const { return inAny_.holdsFor(answer); }
  bool holds(const Answers& answers) const { return inAny_.holds(answers); }
  const std::string& text() const { return text_; }
  // The text's folded bytes (case_fold.h), which every match holds inside one answer.
  const std::string& folded() const { return inAny_.value(); }

 private:
  std::string text_;
  Condition inAny_;
};

// One change of the answer file this session made, as undo takes it back.
struct ViewChange {
  enum class Kind { Edit, Remove, Add } kind = Kind::Edit;
  long long line = 0;  // 0-based, where the line is (was, for Remove)
  std::string before;  // the line's bytes before (Edit, Remove), without the line end
  std::string after;   // after (Edit, Add)
};

class ViewState {
 public:
  ViewState(Terminal& terminal, Printer& printer, const ViewOptions& options);
  ViewState(const ViewState&) = delete;
  ViewState& operator=(const ViewState&) = delete;

  void run();

 private:
  // The block a line is read in for the table, and the start of an answer kept for a cell.
  static constexpr std::size_t kRowRead = std::size_t{64} << 10;
  static constexpr std::size_t kCellRead = 256;

  // The records shown.
  long long shownCount() const;
  long long lineAt(long long pos) const;
  void clampCursor();
  void moveTo(long long pos);
  const ViewRow& row(long long line);
  Record answersOf(long long line) const;
  int bodyRows() const { return std::max(1, screen_.rows() - 2); }

  // The picture.
  int gutterWidth() const;
  int columnCap() const;
  int columnWidth(int k) const;
  void placeColumns();
  void resizeScreen();
  void draw();
  void drawHeader();
  int drawRow(int screenRow, long long pos);
  void drawStatus();
  // Writes `text` across the whole of screen row `row` in `pair`, cut with the mark.
  void putTextRow(int row, const std::string& text, Pair pair);
  void present();

  // Keys and prompts (view_keys.cpp).
  // Handles one key of the table; false when it leaves.
  bool handle(const Key& key);
  // The next key; the screen is presented first when none is waiting. Resizes are followed
  // meanwhile and file changes are looked at when `live`.
  Key nextKey(bool live);
  // A line typed on the status row after `label`; nothing for ESC. `item`: the screens' item
  // rules (no comma). `regex`, where given, is flipped by Ctrl-R.
  std::optional<std::string> prompt(const std::string& label, std::string text, bool item,
                                    bool* regex = nullptr);
  bool askYesNo(const std::string& question);
  void search(bool forward, bool fromNext);
  // The first (`forward`) or last line from `from` to before `to` (line order) that the search
  // holds for, or -1: blocks of lines folded whole and searched for the folded text, each hit
  // checked answer by answer.
  long long searchLines(long long from, long long to, bool forward);
  void filter();
  void sortBy(bool descending);
  void rebuildOrder();
  void showCard();
  void showHelp();
  // Shows `lines` (code page 437) as a page to scroll until a key other than a scroll key.
  void showPage(const std::string& title, const std::vector<std::string>& lines);
  void printRecords(bool all);

  // Corrections (view_changes.cpp). Each reports in message_.
  void editAnswer();
  void addRecord();
  void removeRecord();
  void undo();
  // Applies `change` to the file (Edit, Remove, Add as `kind` says, or their undoing when
  // `undoing`); true when done.
  bool apply(const ViewChange& change, bool undoing);
  bool rewriteLine(long long line, const std::string& expect,
                   const std::optional<std::string>& with, bool insert);
  bool appendLine(const std::string& line);
  // Takes the rewrite lock, waiting with a message that ESC ends; false when given up.
  bool lockFor(std::optional<AnswerRewrite>& rewrite);

  // Watching the file (view_live.cpp).
  void startWatching();
  void stopWatching();
  int watchFd() const { return inotify_.get(); }
  // Looks at the file after an event or a look: appends, a replacement, a cut.
  void lookAtFile();
  void reload();

  Terminal& terminal_;
  Printer& printer_;
  ViewOptions options_;
  FieldNames names_;
  std::array<std::string, kFieldCount> header_;
  std::string shownFile_;
  std::unique_ptr<OpenFile> field_;
  std::unique_ptr<OpenFile> answers_;
  std::unique_ptr<LineIndex> index_;
  std::map<long long, ViewRow> rows_;
  std::array<int, kFieldCount> widest_{};

  std::optional<std::vector<std::uint32_t>> order_;  // lines shown, when filtered or sorted
  std::optional<Matcher> filter_;
  std::string filterText_;
  std::optional<SortField> sort_;
  std::optional<SearchText> search_;
  bool regex_ = false;

  Screen screen_;
  long long pos_ = 0;  // the cursor's place among the records shown
  long long top_ = 0;  // the first record shown
  int col_ = 0;        // the cursor's field
  int left_ = 0;       // the first field shown
  std::string message_;

  std::vector<ViewChange> done_;

  OwnedFd inotify_;
  int fileWatch_ = -1;
  bool polling_ = false;  // no inotify: a look every kLook
  static constexpr std::chrono::milliseconds kLook{500};
};

}  // namespace quill::cli
