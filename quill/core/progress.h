// Progress: one updating line on standard error for long work on a big file (over about 100 MB)
// when standard error is a terminal: bytes done of the total and the rate.
#pragma once

#include <chrono>

namespace quill::cli {

class Progress {
 public:
  // Shows nothing when `quiet`, when the total is small or when stderr is not a terminal.
  Progress(long long total, bool quiet);
  // Takes the line off the terminal again.
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void update(long long done) {
    if (shown_ && done - lastDone_ >= kStep) draw(done);
  }

 private:
  static constexpr long long kStep = 4 << 20;
  void draw(long long done);

  using Clock = std::chrono::steady_clock;
  long long total_;
  bool shown_ = false;
  bool drawn_ = false;
  long long lastDone_ = 0;
  Clock::time_point start_;
  Clock::time_point lastDraw_;
};

}  // namespace quill::cli
