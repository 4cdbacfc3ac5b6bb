// The table view's one wait for input, used by the table, the card, the pages, the prompts and
// the lock waits alike; the wait for a key during long work; the drop of a paste outside a
// prompt.
#include "base/fault.h"
#include "core/failure.h"
#include "view/view_state.h"

namespace quill::cli {
namespace {

// How many steps of long work go between looks at the clock.
constexpr long long kWorkSteps = 4096;
// How often long work looks for ESC: soon enough that the stop is felt at once.
constexpr std::chrono::milliseconds kWorkLook{20};

}  // namespace

std::optional<Key> ViewState::waitInput(const std::function<void()>& paint,
                                        std::chrono::milliseconds timeout) {
  if (!typed_.empty()) {
    const Key key = typed_.front();
    typed_.pop_front();
    return key;
  }
  if (auto key = terminal_.pollKey()) return *key;
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The rest of the index is found while no key waits, a block at a time.
    const bool indexing = !index_->complete();
    paint();
    terminal_.present(screen_);
    const int fd = options_.live ? watchFd() : -1;
    std::chrono::milliseconds wait(-1);
    if (timeout.count() >= 0) {
      wait = std::max(std::chrono::milliseconds(0),
                      std::chrono::duration_cast<std::chrono::milliseconds>(
                          until - std::chrono::steady_clock::now()));
    }
    if (indexing) {
      wait = std::chrono::milliseconds(0);
    } else if (options_.live && polling_ && (wait.count() < 0 || wait > kLook)) {
      wait = kLook;
    }
    const Wake wake = terminal_.waitAny(fd, wait);
    if (wake.key) return *wake.key;
    if (wake.resized) {
      resizeScreen();
      continue;
    }
    if (wake.watched || (options_.live && polling_ && !indexing)) {
      // A file that cannot be read again (gone, unreadable) is said, and the view goes on.
      try {
        lookAtFile();
      } catch (const Failure& e) {
        message_ = screenBytes(e.what());
      } catch (const Fault& e) {
        message_ = screenBytes(e.what());
      }
    }
    if (indexing) index_->extendBy(std::int64_t{8} << 20);
    if (timeout.count() >= 0 && std::chrono::steady_clock::now() >= until) return std::nullopt;
  }
}

Key ViewState::nextKey() {
  for (;;) {
    const std::optional<Key> key = waitInput([this] { draw(); });
    if (!key) continue;
    if (key->is(KeyName::PasteBegin)) {
      // A paste outside a prompt is text with nowhere to go: never taken as keys.
      dropPaste([this] { draw(); });
    }
    return *key;
  }
}

void ViewState::working(const std::string& what, long long done, long long total, long long steps) {
  workTick_ += steps;
  if (workTick_ < kWorkSteps) return;
  workTick_ = 0;
  const auto now = std::chrono::steady_clock::now();
  if (now - workLooked_ >= std::min(kWorkLook, options_.workShown)) {
    workLooked_ = now;
    // Keys typed meanwhile: ESC or Ctrl-C stops the work, the others wait their turn.
    while (auto key = terminal_.pollKey()) {
      if (stopsWork(*key)) {
        typed_.clear();
        throw WorkStopped{};
      }
      typed_.push_back(*key);
    }
  }
  if (now - workShown_ < options_.workShown) return;
  workShown_ = now;
  message_ = what + " " +
             (total > 0 ? std::to_string(done * 100 / total) + "%"
                        : std::to_string(done) + (done == 1 ? " record" : " records")) +
             " (ESC stops)";
  present();
}

void ViewState::dropPaste(const std::function<void()>& paint) {
  for (;;) {
    const std::optional<Key> pasted = waitInput(paint);
    if (pasted && pasted->is(KeyName::PasteEnd)) break;
  }
}

bool stopsWork(const Key& key) {
  return key.is(KeyName::Escape) || (key.is(KeyName::Control) && key.number() == kCtrlC);
}

}  // namespace quill::cli
