// ViewState: what the table view holds and shows: the database, the line index, the records
// shown (all, or those a filter kept, sorted or not), the cursor, the screen and the changes
// this session made. The records shown are a ShownRecords; its parts are in table_view.cpp (the
// picture), view_key_table.cpp (the keys), view_keys.cpp (their actions and the prompts),
// view_wait.cpp (the one wait), view_changes.cpp (corrections) and view_live.cpp (watching).
#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/owned_fd.h"
#include "core/condition.h"
#include "core/sort_order.h"
#include "files/answer_rewrite.h"
#include "files/open_file.h"
#include "model/record.h"
#include "model/screen.h"
#include "printer.h"
#include "terminal/terminal.h"
#include "view/line_index.h"
#include "view/shown_records.h"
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
  // Remove: the line that followed it, by which its place is found again after another
  // program rewrote the file (none: it was the last).
  std::optional<std::string> next;
};

class ViewState;
class FrequencySheet;

// One entry of the table of keys: the keys, how the help page and quill(1) name them, the
// action's name, what it does, and the action. The help page is made from the table.
struct ViewKey {
  std::vector<Key> keys;
  std::string shown;  // "Up, k"
  std::string name;   // "up"
  std::string help;   // "up a record"
  void (ViewState::*action)();
};

// One entry of a page (the card, the help page): a name, and the text beside it.
struct PageEntry {
  std::string name;
  std::string text;
};

// Ctrl-C: with the terminal's interrupt a key while the view runs, it stops long work.
inline constexpr int kCtrlC = 0x03;
// ESC and Ctrl-C stop long work and give up a prompt or a question.
bool stopsWork(const Key& key);

// Long work (a count, a sort, a filter, a search, a print) was stopped with ESC.
struct WorkStopped {};

class ViewState {
 public:
  ViewState(Terminal& terminal, Printer& printer, const ViewOptions& options);
  ViewState(const ViewState&) = delete;
  ViewState& operator=(const ViewState&) = delete;

  void run();

  // The keys of the table, in the order the help page lists them.
  static const std::vector<ViewKey>& tableKeys();

 private:
  // The block a line is read in for the table, and the start of an answer kept for a cell.
  static constexpr std::size_t kRowRead = std::size_t{64} << 10;
  static constexpr std::size_t kCellRead = 256;

  // The records shown.
  void moveTo(long long pos);
  const ViewRow& row(long long line);
  Record answersOf(long long line) const;
  int bodyRows() const { return std::max(1, screen_.rows() - 2); }

  // The picture (table_view.cpp).
  int gutterWidth() const;
  // The width of the line numbers, as the file's size says it will need, fixed at the start.
  void fixGutter();
  int columnCap() const;
  int columnWidth(int k) const;
  void placeColumns();
  void resizeScreen();
  void draw();
  void drawHeader();
  void drawRow(int screenRow, long long pos);
  void drawStatus();
  void present();

  // Waiting (view_wait.cpp). The one wait of every mode: the screen painted by `paint` and
  // presented while nothing waits; a resize, a change of the answer file (when watched) and the
  // rest of the index followed meanwhile. A key, or nothing once `timeout` passed (negative:
  // no limit).
  std::optional<Key> waitInput(const std::function<void()>& paint,
                               std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));
  // A key for the table: a paste outside a prompt is dropped whole here (PasteBegin stands
  // for it).
  Key nextKey();
  // After a PasteBegin where a paste has nowhere to go: the pasted keys up to its PasteEnd
  // waited for with `paint` and dropped.
  void dropPaste(const std::function<void()>& paint);
  // Long work: called at each of its steps (`steps` for a bigger one) with what is done of how
  // much (`total` -1: not known). A few times a second the status row says it; ESC throws
  // WorkStopped, other keys wait their turn.
  void working(const std::string& what, long long done, long long total, long long steps = 1);
  void startWork() {
    workTick_ = 0;
    workShown_ = std::chrono::steady_clock::now();
  }

  // Keys and prompts (view_keys.cpp).
  // Handles one key of the table: the action of the table of keys, else the bell.
  void handle(const Key& key);
  // A line typed on the status row after `label`; nothing for ESC. `item`: the screens' item
  // rules (no comma). `history`: the entries given before, on Up and Down. `regex`, where given,
  // is flipped by Ctrl-R.
  std::optional<std::string> prompt(const std::string& label, std::string text, bool item,
                                    std::vector<std::string>* history = nullptr,
                                    bool* regex = nullptr);
  // One key: y (true) or n; ESC gives up (false); any other key rings the bell.
  bool askYesNo(const std::string& question);

  // The actions of the table of keys.
  void up();
  void down();
  void pageUp();
  void pageDown();
  void halfUp();
  void halfDown();
  void first();
  void last();
  void countDigit();
  void goToLine();
  void goToLineNumber(long long n);
  void fieldLeft();
  void fieldRight();
  void searchForward();
  void searchBackward();
  void nextMatch();
  void previousMatch();
  void filter();
  void sortRising();
  void sortFalling();
  void sortAlsoRising();
  void sortAlsoFalling();
  void hideField();
  void widenField();
  void showFields();
  void showCard();
  void showHelp();
  void editAnswer();
  void addRecord();
  void removeRecord();
  void undo();
  void printRecord();
  void printShown();
  void showFrequencies();
  void showFieldStats();
  void suspend();
  void interrupt();
  void giveUp();
  void leave();

  void search(bool forward, bool fromNext);
  // The first (`forward`) or last line from `from` to before `to` (line order) that the search
  // holds for, or -1: blocks of lines folded whole and searched for the folded text, each hit
  // checked answer by answer.
  long long searchLines(long long from, long long to, bool forward);
  void sortBy(bool descending, bool also);
  // Makes the order the filter and the sort ask for; false (the order as it was) when stopped.
  bool rebuildOrder();
  // Finds every line of the file, saying so meanwhile; ESC stops it.
  void indexAll();
  // Shows `entries` (code page 437) as a page to scroll until a key other than a scroll key;
  // returns that key. `edgesEnd`: Down at the end and Up at the top end it too.
  Key showPage(const std::string& title, const std::vector<PageEntry>& entries, bool edgesEnd);
  void printRecords(bool all);

  // Corrections (view_changes.cpp). Each reports in message_.
  // Applies `change` to the file (Edit, Remove, Add as `kind` says, or their undoing when
  // `undoing`); true when done.
  bool apply(const ViewChange& change, bool undoing);
  bool rewriteLine(long long line, const std::string& expect,
                   const std::optional<std::string>& with, bool insert);
  bool appendLine(const std::string& line);
  // Takes the rewrite lock, waiting with a message that ESC ends; false when given up.
  bool lockFor(std::optional<AnswerRewrite>& rewrite);
  // After another program rewrote the file: each change is found again by its bytes; those
  // that are not can no longer be undone, and the message says so.
  void findChangesAgain();
  // The line nearest `near` with these bytes, or -1.
  long long lineWith(const std::string& bytes, long long near);
  // Where the undoing of `change` acts now (the line it edited or added, the line a removed one
  // goes before), found by bytes; -1 where that is gone.
  long long placeOf(const ViewChange& change);

  // The frequency sheet (view_sheet.cpp).
  void countForSheet(FrequencySheet& sheet, long long fromLine);
  void drawSheet(FrequencySheet& sheet, const std::string& title, const std::string& message);
  void filterToAnswer(const std::string& answer);
  void printSheet(FrequencySheet& sheet, const std::string& title);

  // Watching the file (view_live.cpp).
  void startWatching();
  void stopWatching();
  int watchFd() const { return inotify_.get(); }
  // Looks at the file after an event or a look: appends, a replacement, a cut.
  void lookAtFile();
  void reload();
  // Where appended line `line` goes in the sorted order (binary search on the sort keys).
  long long sortedPlace(long long line);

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
  std::array<bool, kFieldCount> hidden_{};
  std::array<bool, kFieldCount> wide_{};

  ShownRecords shown_;
  std::optional<SearchText> search_;
  bool searchForward_ = true;
  bool regex_ = false;
  std::vector<std::string> searches_;
  std::vector<std::string> filters_;
  std::vector<std::string> lines_;
  long long count_ = -1;  // a count typed before G or g
  Key key_;               // the key being handled
  int gutterDigits_ = 3;

  Screen screen_;
  int col_ = 0;   // the cursor's field
  int left_ = 0;  // the first field shown
  std::string message_;
  bool leaving_ = false;

  std::deque<Key> typed_;  // keys typed during long work, for after it
  long long workTick_ = 0;
  std::chrono::steady_clock::time_point workShown_;
  std::chrono::steady_clock::time_point workLooked_;

  std::vector<ViewChange> done_;

  OwnedFd inotify_;
  int fileWatch_ = -1;
  bool polling_ = false;   // no inotify: a look every kLook
  long long reloads_ = 0;  // the times the file was read anew (after a replacement or a cut)
  static constexpr std::chrono::milliseconds kLook{500};
};

}  // namespace quill::cli
