// The table view's corrections: an answer edited, a record added or removed, and the undoing of
// each. A rewrite goes through AnswerRewrite and writeNew as quill edit and remove do (the lock
// QXSTART shares, a temporary, sync, rename, folder sync); an add is QXSTART's own append.
#include <sys/stat.h>

#include <algorithm>

#include "base/fault.h"
#include "core/failure.h"
#include "files/answer_rewrite.h"
#include "files/line_changes.h"
#include "files/record_lines.h"
#include "files/same_file.h"
#include "view/view_state.h"

namespace quill::cli {
namespace {

// The wait for QXSTART's lock was given up with ESC.
struct GaveUp {};

constexpr std::chrono::milliseconds kLockLook{100};

}  // namespace

bool ViewState::lockFor(std::optional<AnswerRewrite>& rewrite) {
  for (;;) {
    try {
      rewrite.emplace(options_.answerFile, false,
                      FieldFileOf{field_->descriptor(), options_.fieldFile},
                      std::chrono::milliseconds(0));
      return true;
    } catch (const AnswerFileBusy&) {
      // Held by QXSTART or another quill: said below, and tried again.
    }
    message_ =
        "the answer file is in use (QXSTART or another quill writes to it); waiting: ESC gives up";
    present();
    const Wake wake = terminal_.waitAny(-1, kLockLook);
    if (wake.key && wake.key->is(KeyName::Escape)) return false;
    if (wake.resized) resizeScreen();
  }
}

bool ViewState::rewriteLine(long long line, const std::string& expect,
                            const std::optional<std::string>& with, bool insert) {
  std::optional<AnswerRewrite> rewrite;
  if (!lockFor(rewrite)) {
    message_ = "given up; nothing was changed";
    return false;
  }
  struct stat old {};
  struct stat ours {};
  if (::fstat(rewrite->oldFile(), &old) != 0 || ::fstat(answers_->descriptor(), &ours) != 0 ||
      !sameFile(old, ours) || !index_->reopenEnd()) {
    rewrite.reset();
    reload();
    message_ = "the answer file was replaced or cut meanwhile; shown anew, nothing was changed";
    return false;
  }
  index_->extendAll();
  if (line > index_->lines() ||
      (!insert && (line == index_->lines() || index_->text(line) != expect))) {
    message_ = "line " + std::to_string(line + 1) + " is no longer as shown; nothing was changed";
    return false;
  }
  const long long from = index_->begin(line);
  const long long to = insert ? from : index_->end(line);
  const std::string replacement = with ? *with + "\r\n" : std::string();
  writeNew(*rewrite, {Change{from, to, replacement}}, static_cast<long long>(old.st_size),
           RewriteOptions{false, false});
  rewrite.reset();

  // The new file has the lines the index has, this one changed: the index follows it.
  answers_ = std::make_unique<OpenFile>(Mode::Input, options_.answerFile, "answer file");
  index_->setDescriptor(answers_->descriptor());
  if (insert) {
    index_->lineInserted(line, static_cast<long long>(replacement.size()));
  } else if (!with) {
    index_->lineRemoved(line);
  } else {
    index_->lineChanged(line, static_cast<long long>(replacement.size()) - (to - from));
  }
  if (order_ && (insert || !with)) {
    std::vector<std::uint32_t>& order = *order_;
    const auto at = static_cast<std::uint32_t>(line);
    if (!with) order.erase(std::remove(order.begin(), order.end(), at), order.end());
    for (std::uint32_t& l : order) {
      if (insert && l >= at) ++l;
      if (!insert && l > at) --l;
    }
    if (insert)
      order.insert(order.begin() + std::min<long long>(pos_, static_cast<long long>(order.size())),
                   at);
  }
  rows_.clear();
  startWatching();
  clampCursor();
  return true;
}

bool ViewState::appendLine(const std::string& line) {
  const long long before = index_->lines();
  try {
    OpenFile file(Mode::Append, options_.answerFile, "answer file");
    file.setLockWait([this](std::chrono::milliseconds time) {
      message_ = "the answer file is in use (a rewrite holds it); waiting: ESC gives up";
      present();
      const Wake wake = terminal_.waitAny(-1, time);
      if (wake.key && wake.key->is(KeyName::Escape)) throw GaveUp{};
      if (wake.resized) resizeScreen();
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
      if (!order_) moveTo(i);
      done_.push_back(ViewChange{ViewChange::Kind::Add, i, "", line});
      return true;
    }
  }
  done_.push_back(ViewChange{ViewChange::Kind::Add, before, "", line});
  return true;
}

bool ViewState::apply(const ViewChange& change, bool undoing) {
  switch (change.kind) {
    case ViewChange::Kind::Edit:
      return undoing ? rewriteLine(change.line, change.after, change.before, false)
                     : rewriteLine(change.line, change.before, change.after, false);
    case ViewChange::Kind::Remove:
      return undoing ? rewriteLine(change.line, "", change.before, true)
                     : rewriteLine(change.line, change.before, std::nullopt, false);
    case ViewChange::Kind::Add:
      break;
  }
  if (!undoing) return appendLine(change.after);
  // The added line where it was, or the first after it with its bytes.
  index_->extendAll();
  for (long long i = std::min(change.line, index_->lines()); i < index_->lines(); ++i) {
    if (index_->text(i) == change.after) return rewriteLine(i, change.after, std::nullopt, false);
  }
  message_ = "the record added is no longer in the file; nothing was undone";
  return false;
}

void ViewState::editAnswer() {
  if (shownCount() == 0) return terminal_.bell();
  const long long line = lineAt(pos_);
  if (!row(line).record) {
    message_ =
        "line " + std::to_string(line + 1) + " is not a record of ten answers; check says why";
    return;
  }
  Record answers = answersOf(line);
  const auto k = static_cast<std::size_t>(col_);
  const std::optional<std::string> text = prompt(header_[k] + "? ", answers[k], true);
  if (!text || *text == answers[k]) return;
  const std::string before = recordLine(answers);
  answers[k] = *text;
  const ViewChange change{ViewChange::Kind::Edit, line, before, recordLine(answers)};
  if (apply(change, false)) {
    done_.push_back(change);
    message_ = "line " + std::to_string(line + 1) + ": " + header_[k] + " changed";
  }
}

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
  if (shownCount() == 0) return terminal_.bell();
  const long long line = lineAt(pos_);
  const std::string before = index_->text(line);
  std::string name = before.substr(0, std::min<std::size_t>(before.find(','), 30));
  const ViewChange change{ViewChange::Kind::Remove, line, before, ""};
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
  const ViewChange change = done_.back();
  if (apply(change, true)) {
    done_.pop_back();
    message_ = "undone (" + std::to_string(done_.size()) + " more to undo)";
  }
}

}  // namespace quill::cli
