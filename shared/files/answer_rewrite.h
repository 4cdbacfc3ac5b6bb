// AnswerRewrite: a new answer file made beside the old one under the lock that QXSTART's
// appends take, then put in its place whole: written, synced, the old file kept as NAME~ when
// asked, renamed over, the folder synced. Until the rename the old file stays as it was (a
// missing one stays missing); the new file has the old one's mode, owner and group.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/fault.h"
#include "files/open_file.h"
#include "files/temp_file.h"

namespace quill {

// How long quill waits for the lock before it says the answer file is in use.
inline constexpr std::chrono::milliseconds kLockPatience{5000};

// The field file a rewrite is checked against (it must be another file), and never removes.
struct FieldFileOf {
  int fd = -1;
  std::string name;
};

// The refusal when another quill or QXSTART holds the answer file's lock past the patience.
class AnswerFileBusy : public Refusal {
 public:
  using Refusal::Refusal;
};

class AnswerRewrite {
 public:
  // Opens the answer file `name` (creating an empty one when `create` and it is missing, removed
  // again unless the rewrite is committed), locks it, refuses it where it is the field file or
  // its user could not append to it, removes the temporaries a stopped rewrite left beside it,
  // and makes the new file. Throws Fault, Refusal for a refusal, or AnswerFileBusy when the lock
  // is not had within `patience`; each says that nothing was changed.
  AnswerRewrite(const std::string& name, bool create, const FieldFileOf& field,
                std::chrono::milliseconds patience = kLockPatience);
  // Without a commit: the new file goes, the old file stays; the lock is released.
  ~AnswerRewrite();
  AnswerRewrite(const AnswerRewrite&) = delete;
  AnswerRewrite& operator=(const AnswerRewrite&) = delete;

  // The old file, open for reading at its start, locked.
  int oldFile() const { return oldFile_->descriptor(); }
  // The new file, open for writing.
  int newFile() const { return new_.fd(); }
  const std::string& name() const { return name_; }
  // Runs `write`, which fills the new file, then syncs it and puts it in place of the old one,
  // which becomes NAME~ with `backup`. A Fault of any step says what became of the answer file:
  // "nothing was changed" before the rename.
  void complete(const std::function<void()>& write, bool backup);

 private:
  void openLocked(bool create, std::chrono::milliseconds patience);
  void refuseUnwritable() const;
  void removeStaleTemporaries(int fieldFd) const;
  void makeNewFile();
  void commit(bool backup);
  void keepBackup();
  // Removes the new file, and the answer file where this rewrite made it; releases the lock.
  void abandon() noexcept;
  // Removes the answer file this rewrite made, where its making failed midway and it is empty.
  void removeIfMadeEmpty() const noexcept;

  std::string name_;  // as given, for messages
  std::string path_;  // the file itself (symbolic links followed)
  std::unique_ptr<OpenFile> oldFile_;
  TempFile new_;
  bool created_ = false;  // the answer file was missing and this rewrite made it
  bool renamed_ = false;  // the new file has the name
};

// The Fault `fault` with what became of the answer file after it: "; nothing was changed".
Fault unchanged(const std::exception& fault);

}  // namespace quill
