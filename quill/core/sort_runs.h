// SortRuns: the sorted runs of a sort that outgrew its memory, one after another in one
// temporary file whose name is removed as soon as it is made (beside the answer file, or in
// $TMPDIR when that folder cannot hold it), so that a sort of any size holds two descriptors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/owned_fd.h"

namespace quill::cli {

class SortRuns {
 public:
  // Runs for the sort of `answerFile`, named so in messages.
  explicit SortRuns(std::string answerFile);
  SortRuns(SortRuns&&) = default;
  SortRuns& operator=(SortRuns&&) = default;

  // Appends bytes to the run being written. Throws Fault naming the answer file.
  void append(const char* data, std::size_t size);
  // Ends the run being written (an empty one is no run).
  void endRun();
  struct Run {
    std::int64_t begin = 0;
    std::int64_t end = 0;
  };
  const std::vector<Run>& runs() const { return runs_; }
  // Reads up to `size` bytes at `offset`; returns how many. Throws Fault.
  std::size_t read(char* data, std::size_t size, std::int64_t offset) const;
  // Forgets every run; the file is emptied for the next ones.
  void clear();

 private:
  // The file, beside the answer file or else in $TMPDIR. Throws Fault.
  void open();
  // Moves what is written to a file in $TMPDIR, for a folder that is full. False when the file
  // is there already.
  bool moveToTemporaryFolder();
  [[noreturn]] void fail(const char* what, int error) const;

  std::string answerFile_;
  OwnedFd fd_;
  bool inTemporaryFolder_ = false;
  std::int64_t size_ = 0;
  std::int64_t runBegin_ = 0;
  std::vector<Run> runs_;
};

// The folder for temporary files: $TMPDIR when set to an absolute path, else /tmp.
std::string temporaryFolder();

}  // namespace quill::cli
