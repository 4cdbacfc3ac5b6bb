// LineEditor: the line typed in a prompt of the view, as a shell's line editor has it: the
// cursor anywhere in the line (Left, Right, Home, End, Ctrl-A, Ctrl-E), Backspace and Delete,
// Ctrl-U (all before the cursor), Ctrl-W (the word before it), and the entries given before on
// Up and Down. No terminal: keys in, the line and what the key did out.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/keys.h"

namespace quill::cli {

class LineEditor {
 public:
  // `history`: the entries given before, the last one last. `item`: an answer, which holds no
  // comma. The line holds code page 437 bytes, at most `limit` of them.
  LineEditor(std::string text, const std::vector<std::string>* history, bool item,
             std::size_t limit);

  enum class Result {
    Edited,   // the line or the cursor changed (or the key was taken and changed nothing)
    Done,     // Enter
    GaveUp,   // ESC
    Refused,  // a key the line does not take: the bell
  };
  Result take(const Key& key);

  const std::string& text() const { return text_; }
  std::size_t cursor() const { return cursor_; }

 private:
  bool insertByte(unsigned char byte);
  void recall(std::ptrdiff_t step);

  std::string text_;
  std::size_t cursor_;
  const std::vector<std::string>* history_;
  std::ptrdiff_t recalled_;  // the history entry shown; history size: the line being typed
  std::string typed_;        // the line being typed, kept while an entry is shown
  bool item_;
  std::size_t limit_;
};

}  // namespace quill::cli
