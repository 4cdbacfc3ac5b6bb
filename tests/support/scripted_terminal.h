// ScriptedTerminal: a Terminal for tests. Keys come from a script of terminal bytes, decoded by
// the real key decoder; presents, bells and sleeps are recorded; sleeping returns at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/keys.h"
#include "terminal/terminal.h"

namespace quill {

class ScriptedTerminal : public Terminal {
 public:
  ScriptedTerminal() = default;
  explicit ScriptedTerminal(std::string_view bytes) { type(bytes); }

  // Adds bytes to what the keyboard will send. A lone ESC at the end of the bytes, or before
  // the next type() call, counts as ESC (the line is quiet between two calls).
  void type(std::string_view bytes);

  void present(const Screen& screen) override;
  // The next scripted key. Throws SessionEnded (status 99) when the script is used up.
  Key waitKey() override;
  std::optional<Key> pollKey() override;
  void bell() override { ++bells_; }
  void sleepFor(std::chrono::milliseconds time) override { sleeps_.push_back(time); }
  void leave(Leave how) override { leaves_.push_back(how); }

  // The window: 80 x 25 unless set. A resize takes effect when the keys typed before it are
  // taken; the next wait then tells of it.
  void setWindow(WindowSize size) { window_ = size; }
  void resize(WindowSize size);
  WindowSize windowSize() override { return window_; }
  void followWindow(WindowSize least, const std::string& need) override {
    least_ = least;
    need_ = need;
  }
  // Resizes due first, then the next scripted key; a watched descriptor is never ready.
  // Throws SessionEnded (status 99) when the script is used up.
  Wake waitAny(int watchFd, std::chrono::milliseconds timeout) override;
  const WindowSize& leastWindow() const { return least_; }
  void markPastes(bool on) override { pasteMarks_ = on; }
  bool pasteMarks() const { return pasteMarks_; }
  void suspend() override { ++suspends_; }
  int suspends() const { return suspends_; }

  int bells() const { return bells_; }
  int presents() const { return presents_; }
  const std::vector<std::chrono::milliseconds>& sleeps() const { return sleeps_; }
  const std::vector<Leave>& leaves() const { return leaves_; }
  // The screen as last presented.
  const Screen& shown() const { return shown_; }
  // True when every scripted key has been taken.
  bool used() const { return next_ >= bytes_.size() && !decoder_.pending(); }

 private:
  std::optional<Key> decodeNext();

  // The script is kept as bytes and decoded as keys are asked for, so a paste of megabytes costs
  // its bytes and no more. A quiet mark is where one type() call ended.
  std::string bytes_;
  std::size_t next_ = 0;
  std::deque<std::size_t> quietAt_;
  KeyDecoder decoder_;
  KeyDecoder::Time now_{};  // the script's own clock
  Screen shown_;
  int bells_ = 0;
  int presents_ = 0;
  std::vector<std::chrono::milliseconds> sleeps_;
  std::vector<Leave> leaves_;
  WindowSize window_;
  WindowSize least_;
  std::string need_;
  bool pasteMarks_ = false;
  int suspends_ = 0;
  std::deque<std::pair<std::size_t, WindowSize>> resizes_;  // at a place of the script
};

}  // namespace quill
