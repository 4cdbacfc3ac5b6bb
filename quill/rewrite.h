// AnswerRewrite: a new answer file made beside the old one under the lock that QXSTART's
// appends take, then put in its place whole: written, synced, the old file kept as NAME~ when
// asked, renamed over, the folder synced. Until the commit the old file stays as it was.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "open_file.h"

namespace quill::cli {

// How long quill waits for the lock before it says the answer file is in use.
inline constexpr std::chrono::milliseconds kLockPatience{5000};

class AnswerRewrite {
 public:
  // Opens the answer file `name` (creating an empty one when `create` and it is missing),
  // locks it, and makes the temporary. Throws Fault, or Failure when the lock is not had within
  // `patience`.
  AnswerRewrite(const std::string& name, bool create,
                std::chrono::milliseconds patience = kLockPatience);
  // Without a commit: the temporary goes, the old file stays; the lock is released.
  ~AnswerRewrite();
  AnswerRewrite(const AnswerRewrite&) = delete;
  AnswerRewrite& operator=(const AnswerRewrite&) = delete;

  // The old file, open for reading at its start, locked.
  int oldFile() const { return old_; }
  // The new file, open for writing.
  int newFile() const { return new_; }
  const std::string& name() const { return name_; }
  // Syncs the new file and puts it in place of the old one, which becomes NAME~ with `backup`.
  void commit(bool backup);

 private:
  void openLocked(bool create, std::chrono::milliseconds patience);

  std::string name_;  // as given, for messages
  std::string path_;  // the file itself (a symbolic link followed)
  std::string temporary_;
  std::unique_ptr<OpenFile> oldFile_;
  int old_ = -1;
  int new_ = -1;
};

}  // namespace quill::cli
