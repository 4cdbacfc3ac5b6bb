// LineEditor: the keys of a prompt's line.
#include "view/line_editor.h"

#include "model/cp437.h"

namespace quill::cli {
namespace {

// Turns keys, one at a time, into edits of a byte string and a cursor within it. take() picks the
// edit, sending Up and Down to recall() and characters, once mapped to code page 437, to
// insertByte(). Its result tells the caller whether to go on, stop or ring the bell. The cursor
// stays between 0 and the line's size.
constexpr int kCtrlA = 0x01;
constexpr int kCtrlE = 0x05;
constexpr int kCtrlU = 0x15;
constexpr int kCtrlW = 0x17;

bool isControl(const Key& key, int byte) {
  return key.is(KeyName::Control) && key.number() == byte;
}

}  // namespace

// The history is kept by pointer, so it must outlive the editor. recalled_ starts one past its
// last entry, the place of the line being typed.
LineEditor::LineEditor(std::string text, const std::vector<std::string>* history, bool item,
                       std::size_t limit)
    : text_(std::move(text)),
      cursor_(text_.size()),
      history_(history),
      recalled_(history != nullptr ? static_cast<std::ptrdiff_t>(history->size()) : 0),
      item_(item),
      limit_(limit) {}

LineEditor::Result LineEditor::take(const Key& key) {
  if (key.is(KeyName::Enter)) return Result::Done;
  if (key.is(KeyName::Escape)) return Result::GaveUp;
  if (key.is(KeyName::Left)) {
    if (cursor_ == 0) return Result::Refused;
    --cursor_;
  } else if (key.is(KeyName::Right)) {
    if (cursor_ == text_.size()) return Result::Refused;
    ++cursor_;
  } else if (key.is(KeyName::Home) || isControl(key, kCtrlA)) {
    cursor_ = 0;
  } else if (key.is(KeyName::End) || isControl(key, kCtrlE)) {
    cursor_ = text_.size();
  } else if (key.is(KeyName::Backspace)) {
    if (cursor_ == 0) return Result::Refused;
    text_.erase(--cursor_, 1);
  } else if (key.is(KeyName::Delete)) {
    if (cursor_ == text_.size()) return Result::Refused;
    text_.erase(cursor_, 1);
  } else if (isControl(key, kCtrlU)) {
    text_.erase(0, cursor_);
    cursor_ = 0;
  } else if (isControl(key, kCtrlW)) {
    // The word before the cursor and the blanks after it.
    std::size_t from = cursor_;
    while (from > 0 && text_[from - 1] == ' ') --from;
    while (from > 0 && text_[from - 1] != ' ') --from;
    // With "ab cd  " and the cursor at 7, from stops at 3, so "ab " stays.
    text_.erase(from, cursor_ - from);
    cursor_ = from;
  } else if (key.is(KeyName::Up) || key.is(KeyName::Down)) {
    if (history_ == nullptr || history_->empty()) return Result::Refused;
    const std::ptrdiff_t step = key.is(KeyName::Up) ? -1 : 1;
    const std::ptrdiff_t to = recalled_ + step;
    // The size itself is allowed: Down from the last entry comes back to the typed line.
    if (to < 0 || to > static_cast<std::ptrdiff_t>(history_->size())) return Result::Refused;
    recall(step);
  } else if (key.isCharacter()) {
    const auto byte = cp437::byteFor(key.ch());
    if (!byte || !insertByte(*byte)) return Result::Refused;
  } else {
    return Result::Refused;
  }
  return Result::Edited;
}

bool LineEditor::insertByte(unsigned char byte) {
  if ((item_ && byte == ',') || text_.size() >= limit_) return false;
  text_.insert(cursor_++, 1, static_cast<char>(byte));
  return true;
}

void LineEditor::recall(std::ptrdiff_t step) {
  const auto size = static_cast<std::ptrdiff_t>(history_->size());
  // Saved only on leaving the typed line; edits made to a recalled entry are dropped at the next
  // step, and the history keeps its own text.
  if (recalled_ == size) typed_ = text_;
  recalled_ += step;
  text_ = recalled_ == size ? typed_ : (*history_)[static_cast<std::size_t>(recalled_)];
  cursor_ = text_.size();
}

}  // namespace quill::cli
