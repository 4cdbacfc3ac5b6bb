// The table view watching its answer file: inotify on the file (appends) and on its folder (a
// rewrite renaming a new file over the name), else a look every half second; and the reload
// after a replacement, the cursor kept on its record where it still is.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/fault.h"
#include "core/sort_order.h"
#include "files/folders.h"
#include "files/same_file.h"
#include "view/view_state.h"

namespace quill::cli {

void ViewState::startWatching() {
  if (polling_) return;
  if (!inotify_) {
    inotify_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify_ || ::inotify_add_watch(inotify_.get(), folderOf(options_.answerFile).c_str(),
                                         IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_ONLYDIR) < 0) {
      stopWatching();
      polling_ = true;
      return;
    }
  }
  // The file the name names now; a watch on the one before goes with it.
  if (fileWatch_ >= 0) ::inotify_rm_watch(inotify_.get(), fileWatch_);
  fileWatch_ =
      ::inotify_add_watch(inotify_.get(), options_.answerFile.c_str(), IN_MODIFY | IN_ATTRIB);
  if (fileWatch_ < 0) {
    stopWatching();
    polling_ = true;
  }
}

void ViewState::stopWatching() {
  inotify_.reset();
  fileWatch_ = -1;
}

void ViewState::lookAtFile() {
  if (inotify_) {
    // What the events say is looked at below; they are only taken out.
    alignas(inotify_event) char events[4096];
    while (::read(inotify_.get(), events, sizeof events) > 0) {
    }
  }
  if (!sameFile(answers_->descriptor(), options_.answerFile)) {
    struct stat st {};
    // A name that is gone for a moment (between a rewrite's steps) is looked at again.
    if (::stat(options_.answerFile.c_str(), &st) == 0) {
      message_.clear();
      reload();
      message_ = "the answer file was replaced; shown anew" +
                 (message_.empty() ? std::string() : "; " + message_);
    }
    return;
  }
  const long long before = index_->lines();
  if (!index_->reopenEnd()) {
    message_.clear();
    reload();
    message_ = "the answer file was cut short; shown anew" +
               (message_.empty() ? std::string() : "; " + message_);
    return;
  }
  index_->extendAll();
  const long long added = index_->lines() - before;
  if (added <= 0) return;
  if (shown_.ordered()) {
    // New records join a filter they hold for, and take their place in a sort.
    for (long long i = before; i < index_->lines(); ++i) {
      const Record answers = answersOf(i);
      const bool record = row(i).record;
      if (shown_.filter && (!record || !shown_.filter->matches(answersIn(answers)))) continue;
      if (record && !shown_.sort.empty()) {
        shown_.join(i, sortedPlace(i));
        ++shown_.sortedCount;
      } else {
        shown_.join(i);
      }
    }
  }
  message_ = std::to_string(added) + (added == 1 ? " new record" : " new records");
}

long long ViewState::sortedPlace(long long line) {
  const Record answers = answersOf(line);
  // The first of the sorted records that sorts after it (a tie: by line, so after them all).
  const auto after = [&](long long pos) {
    const Record other = answersOf(shown_.lineAt(pos));
    for (const SortField& f : shown_.sort) {
      const auto k = static_cast<std::size_t>(f.field);
      int c =
          compareAnswers(answers[k], isSortNumber(answers[k]), other[k], isSortNumber(other[k]));
      if (f.descending) c = -c;
      if (c != 0) return c < 0;
    }
    return false;
  };
  long long lo = 0;
  long long hi = std::min(shown_.sortedCount, shown_.count());
  while (lo < hi) {
    const long long mid = lo + (hi - lo) / 2;
    if (after(mid)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

void ViewState::reload() {
  ++reloads_;
  // The record under the cursor, to find again.
  std::string current;
  long long line = 0;
  if (shown_.count() > 0) {
    line = shown_.lineAt(shown_.cursor());
    current = index_->text(line);
  }
  answers_ = std::make_unique<OpenFile>(Mode::Input, options_.answerFile, "answer file");
  index_ = std::make_unique<LineIndex>(answers_->descriptor(), options_.answerFile);
  rows_.clear();
  startWatching();
  index_->extendTo(line + 1);
  long long found = -1;
  if (line < index_->lines() && index_->text(line) == current) {
    found = line;
  } else if (!current.empty()) {
    index_->extendAll();
    for (long long i = 0; i < index_->lines() && found < 0; ++i) {
      if (index_->text(i) == current) found = i;
    }
  }
  // The order was of the file before: made anew, or line order where that is stopped.
  shown_.setOrder(std::nullopt);
  if (!rebuildOrder()) {
    shown_.filter.reset();
    shown_.filterText.clear();
    shown_.sort.clear();
    shown_.setOrder(std::nullopt);
    message_ = "the filter and the sort were given up";
  }
  if (found < 0) found = std::min(line, std::max<long long>(0, index_->lines() - 1));
  if (!shown_.ordered()) {
    moveTo(found);
  } else if (!shown_.placeOn(found)) {
    shown_.moveTo(0);
  }
  findChangesAgain();
}

}  // namespace quill::cli
