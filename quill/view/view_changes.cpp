// The table view's corrections: an answer edited, a record added or removed, and the undoing of
// each. A rewrite goes through AnswerRewrite and writeNew as quill edit and remove do (the lock
// QXSTART shares, a temporary, sync, rename, folder sync); an add is QXSTART's own append.
#include <sys/stat.h>

#include <algorithm>

#include "base/fault.h"
#include "core/failure.h"
#include "files/answer_rewrite.h"
#include "files/answer_rules.h"
#include "files/line_changes.h"
#include "files/record_lines.h"
#include "files/same_file.h"
#include "view/view_state.h"

namespace quill::cli {
namespace {

// The wait for QXSTART's lock was given up with ESC.
struct GaveUp {};

// How long lockFor() waits for a key between two tries at the lock. It bounds how late a freed
// lock is noticed, at about a tenth of a second, without trying in a tight loop.
constexpr std::chrono::milliseconds kLockLook{100};

}  // namespace

// Fills `rewrite` in the caller, so the lock lasts as long as the caller keeps the object. False
// means the wait was given up and `rewrite` is empty. Only AnswerFileBusy is tried again; any
// other exception goes on to the caller.
bool ViewState::lockFor(std::optional<AnswerRewrite>& rewrite) {
  for (;;) {
    try {
      // With no waiting time a held lock comes back at once as AnswerFileBusy, and the waiting is
      // done below, where the window is still drawn and keys are read.
      rewrite.emplace(options_.answerFile, false,
                      FieldFileOf{field_->descriptor(), options_.fieldFile},
                      std::chrono::milliseconds(0));
      return true;
    } catch (const AnswerFileBusy&) {
      // Held by QXSTART or another quill: said below, and tried again.
    }
    message_ =
        "the answer file is in use (QXSTART or another quill writes to it); waiting: ESC gives up";
    const std::optional<Key> key = waitInput([this] { draw(); }, kLockLook);
    if (key && stopsWork(*key)) return false;
    if (key) terminal_.bell();
  }
}

// Replaces line `line` (from 0) by `with`, removes it where `with` is empty of a value, or puts
// `with` before it where `insert` is set. `expect` is what the line must still hold, and is not
// looked at for an insertion. On false the file is as it was and message_ says why.
bool ViewState::rewriteLine(long long line, const std::string& expect,
                            const std::optional<std::string>& with, bool insert) {
  std::optional<AnswerRewrite> rewrite;
  if (!lockFor(rewrite)) {
    message_ = "given up; nothing was changed";
    return false;
  }
  // The index's offsets hold only for the file the view has open. The comparison comes after the
  // lock is taken, so that no program sharing the lock can replace the file between this look and
  // the write.
  struct stat old {};
  struct stat ours {};
  if (::fstat(rewrite->oldFile(), &old) != 0 || ::fstat(answers_->descriptor(), &ours) != 0 ||
      !sameFile(old, ours) || !index_->reopenEnd()) {
    // The rewrite ends before the file is loaded anew, and the message is set after that, so that
    // it replaces whatever the reload said.
    rewrite.reset();
    reload();
    message_ = "the answer file was replaced or cut meanwhile; shown anew, nothing was changed";
    return false;
  }
  // Takes in the lines appended since the last look, so the checks below count the file as it
  // stands under the lock.
  index_->extendAll();
  // An insertion may name the place after the last line, an edit or a removal may not: with 5
  // lines, 0 to 5 against 0 to 4. The first test also keeps text() from being asked for a line
  // past the end.
  if (line > index_->lines() ||
      (!insert && (line == index_->lines() || index_->text(line) != expect))) {
    message_ = "line " + std::to_string(line + 1) + " is no longer as shown; nothing was changed";
    return false;
  }
  // The range covers the line with its line end, and is empty for an insertion. A line at bytes
  // 100 to 120 replaced by 23 bytes gives Change{100, 120, ...}, and the index is then told of a
  // shift of 3.
  const long long from = index_->begin(line);
  const long long to = insert ? from : index_->end(line);
  const std::string replacement = with ? *with + "\r\n" : std::string();
  writeNew(*rewrite, {Change{from, to, replacement}}, static_cast<long long>(old.st_size),
           RewriteOptions{false, false});
  rewrite.reset();

  // The new file has the lines the index has, this one changed: the index follows it.
  answers_ = std::make_unique<OpenFile>(Mode::Input, options_.answerFile, "answer file");
  // The assignment above dropped the old OpenFile, so the index must have the new descriptor
  // before it reads again.
  index_->setDescriptor(answers_->descriptor());
  if (insert) {
    index_->lineInserted(line, static_cast<long long>(replacement.size()));
  } else if (!with) {
    index_->lineRemoved(line);
  } else {
    index_->lineChanged(line, static_cast<long long>(replacement.size()) - (to - from));
  }
  // Line numbers from this line on have shifted by one, so the order shown has to shift with them.
  // An edit moves no line and needs nothing here.
  if (insert) {
    shown_.lineInserted(line, shown_.cursor());
  } else if (!with) {
    shown_.lineRemoved(line);
  }
  rows_.clear();
  startWatching();
  return true;
}

// Puts the change on done_ itself, because only here is it known where the line landed; for edits
// and removals the caller does that.
bool ViewState::appendLine(const std::string& line) {
  // The search below stops at this line, so an equal record that was there earlier is not taken
  // for the new one.
  const long long before = index_->lines();
  try {
    OpenFile file(Mode::Append, options_.answerFile, "answer file");
    // The throw leaves through writeLine() and is the one way out of the wait by key; other keys
    // ring the bell and the wait goes on.
    file.setLockWait([this](std::chrono::milliseconds time) {
      message_ = "the answer file is in use (a rewrite holds it); waiting: ESC gives up";
      const std::optional<Key> key = waitInput([this] { draw(); }, time);
      if (key && stopsWork(*key)) throw GaveUp{};
      if (key) terminal_.bell();
    });
    file.writeLine(line);
  } catch (const GaveUp&) {
    message_ = "given up; nothing was added";
    return false;
  }
  lookAtFile();
  index_->extendAll();
  // Ours is the last line that has its bytes (QXSTART may have appended after it).
  for (long long i = index_->lines() - 1; i >= before; --i) {
    if (index_->text(i) == line) {
      // A line number is a position only in line order. Under a filter or sort the cursor stays.
      if (!shown_.ordered()) moveTo(i);
      done_.push_back(ViewChange{ViewChange::Kind::Add, i, "", line, std::nullopt});
      return true;
    }
  }
  // Not found, as when another program has rewritten the file since: the change is kept all the
  // same, since undo looks for its bytes and needs the line only as a place to start.
  done_.push_back(ViewChange{ViewChange::Kind::Add, before, "", line, std::nullopt});
  return true;
}

// Gives the line holding exactly `bytes`, or -1. With `near` 5 in a file of 8 lines it tries 5, 4,
// 6, 3, 7, 2, 1, 0. `near` may lie past the end, where the places that do not exist are skipped.
long long ViewState::lineWith(const std::string& bytes, long long near) {
  index_->extendAll();
  const long long lines = index_->lines();
  // Outward from where it was: the nearest of equal lines.
  for (long long d = 0; near + d < lines || near - d - 1 >= 0; ++d) {
    if (near + d < lines && near + d >= 0 && index_->text(near + d) == bytes) return near + d;
    if (near - d - 1 >= 0 && near - d - 1 < lines && index_->text(near - d - 1) == bytes) {
      return near - d - 1;
    }
  }
  return -1;
}

long long ViewState::placeOf(const ViewChange& change) {
  switch (change.kind) {
    case ViewChange::Kind::Edit:
    case ViewChange::Kind::Add:
      return lineWith(change.after, change.line);
    case ViewChange::Kind::Remove: {
      // Before the line that followed it; where that is gone too, where it was.
      index_->extendAll();
      const long long at = change.next ? lineWith(*change.next, change.line) : -1;
      return at >= 0 ? at : std::min(change.line, index_->lines());
    }
  }
  return -1;
}

bool ViewState::apply(const ViewChange& change, bool undoing) {
  if (!undoing) {
    switch (change.kind) {
      case ViewChange::Kind::Edit:
        return rewriteLine(change.line, change.before, change.after, false);
      case ViewChange::Kind::Remove:
        return rewriteLine(change.line, change.before, std::nullopt, false);
      case ViewChange::Kind::Add:
        return appendLine(change.after);
    }
  }
  // Undone where its bytes are now: another program may have moved the lines.
  const long long line = placeOf(change);
  if (line < 0) {
    message_ = "that change can no longer be undone: its record is no longer in the file";
    return false;
  }
  // Each change is undone by its opposite, with `before` and `after` changing places. The removed
  // line is put back as an insertion, so the empty `expect` is never compared.
  switch (change.kind) {
    case ViewChange::Kind::Edit:
      return rewriteLine(line, change.after, change.before, false);
    case ViewChange::Kind::Remove:
      return rewriteLine(line, "", change.before, true);
    case ViewChange::Kind::Add:
      return rewriteLine(line, change.after, std::nullopt, false);
  }
  return false;
}

// Drops the changes whose bytes are gone from the file, wherever they stand in done_. What
// message_ already says is kept, and the count of lost changes is added to it.
void ViewState::findChangesAgain() {
  const std::size_t before = done_.size();
  std::erase_if(done_, [this](const ViewChange& change) { return placeOf(change) < 0; });
  const std::size_t lost = before - done_.size();
  if (lost == 0) return;
  message_ += (message_.empty() ? "" : "; ") +
              (lost == 1 ? std::string("1 change") : std::to_string(lost) + " changes") +
              " of this session can no longer be undone: another program changed those records";
}

void ViewState::editAnswer() {
  if (shown_.count() == 0) return terminal_.bell();
  const long long line = shown_.lineAt(shown_.cursor());
  if (!row(line).record) {
    message_ =
        "line " + std::to_string(line + 1) + " is not a record of ten answers; check says why";
    return;
  }
  Record answers = answersOf(line);
  const auto k = static_cast<std::size_t>(col_);
  const std::optional<std::string> text = prompt(header_[k] + "? ", answers[k], true);
  // An unchanged answer causes no rewrite and leaves no entry for undo.
  if (!text || *text == answers[k]) return;
  const std::string before = recordLine(answers);
  answers[k] = *text;
  const ViewChange change{ViewChange::Kind::Edit, line, before, recordLine(answers), std::nullopt};
  if (apply(change, false)) {
    done_.push_back(change);
    message_ = "line " + std::to_string(line + 1) + ": " + header_[k] + " changed";
  }
}

// Nothing is written until all ten answers are in, so ESC at any of them drops the whole record.
void ViewState::addRecord() {
  std::array<std::string, kFieldCount> answers;
  for (std::size_t k = 0; k < kFieldCount; ++k) {
    const std::optional<std::string> text =
        prompt("new record " + std::to_string(k + 1) + "/10 " + header_[k] + "? ", "", true);
    if (!text) {
      message_ = "nothing was added";
      return;
    }
    answers[k] = *text;
  }
  if (appendLine(recordLine(answers)))
    message_ = "record added as line " + std::to_string(done_.back().line + 1);
}

void ViewState::removeRecord() {
  if (shown_.count() == 0) return terminal_.bell();
  const long long line = shown_.lineAt(shown_.cursor());
  const std::string before = index_->text(line);
  // The first answer as a name for the question, at most 30 bytes. Without a comma find() gives
  // npos, and the minimum makes that 30.
  std::string name = before.substr(0, std::min<std::size_t>(before.find(','), 30));
  ViewChange change{ViewChange::Kind::Remove, line, before, "", std::nullopt};
  // The following line marks the place for undo even after lines above have come or gone. It is
  // read before the question; if the line to remove changes while the question stands,
  // rewriteLine() refuses.
  if (line + 1 < index_->lines()) change.next = index_->text(line + 1);
  if (!askYesNo("remove line " + std::to_string(line + 1) + " \"" + name + "\"?")) {
    message_ = "nothing was removed";
    return;
  }
  if (apply(change, false)) {
    done_.push_back(change);
    message_ = "line " + std::to_string(line + 1) + " removed; u brings it back";
  }
}

void ViewState::undo() {
  if (done_.empty()) {
    message_ = "no change of this session to undo";
    return;
  }
  // A rewrite by another program not yet looked at is taken first: the change is found in the
  // file as it is now.
  lookAtFile();
  if (done_.empty()) return;  // none could be found again: said by the look
  const ViewChange change = done_.back();
  if (placeOf(change) < 0) {
    done_.pop_back();
    message_ = "that change can no longer be undone: another program changed its record (" +
               std::to_string(done_.size()) + " more to undo)";
    return;
  }
  // The change leaves done_ only when it was really taken back, so after a wait for the lock that
  // was given up, u can be pressed again.
  if (apply(change, true)) {
    done_.pop_back();
    message_ = "undone (" + std::to_string(done_.size()) + " more to undo)";
  }
}

}  // namespace quill::cli
