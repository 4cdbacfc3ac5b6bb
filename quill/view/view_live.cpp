// The table view watching its answer file: inotify on the file (appends) and on its folder (a
// rewrite renaming a new file over the name), else a look every half second; and the reload
// after a replacement, the cursor kept on its record where it still is.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/fault.h"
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
      reload();
      message_ = "the answer file was replaced; shown anew";
    }
    return;
  }
  const long long before = index_->lines();
  if (!index_->reopenEnd()) {
    reload();
    message_ = "the answer file was cut short; shown anew";
    return;
  }
  index_->extendAll();
  const long long added = index_->lines() - before;
  if (added <= 0) return;
  if (order_) {
    // New records join a filter they hold for, at the end of the order.
    for (long long i = before; i < index_->lines(); ++i) {
      if (filter_) {
        const Record answers = answersOf(i);
        if (!row(i).record || !filter_->matches(answersIn(answers))) continue;
      }
      order_->push_back(static_cast<std::uint32_t>(i));
    }
  }
  message_ = std::to_string(added) + (added == 1 ? " new record" : " new records");
}

void ViewState::reload() {
  // The record under the cursor, to find again.
  std::string current;
  long long line = 0;
  if (shownCount() > 0) {
    line = lineAt(pos_);
    current = index_->text(line);
  }
  answers_ = std::make_unique<OpenFile>(Mode::Input, options_.answerFile, "answer file");
  index_ = std::make_unique<LineIndex>(answers_->descriptor(), options_.answerFile);
  rows_.clear();
  done_.clear();  // the changes were made to another file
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
  rebuildOrder();
  if (found < 0) found = std::min(line, std::max<long long>(0, index_->lines() - 1));
  if (!order_) {
    moveTo(found);
  } else {
    const auto at = std::find(order_->begin(), order_->end(), static_cast<std::uint32_t>(found));
    moveTo(at == order_->end() ? 0 : at - order_->begin());
  }
}

}  // namespace quill::cli
