// Progress: drawn at most five times a second, with CR and blanks only.
#include "core/progress.h"

#include <unistd.h>

#include <cstdio>

namespace quill::cli {
namespace {

// Draws one status line over itself on standard error and blanks it out at the end. The
// constructor decides once whether anything is shown; update() calls draw() after enough new
// bytes, and draw() then holds back redraws that come too soon.
constexpr long long kBigFile = 100LL * 1000 * 1000;
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

void writeErr(const char* text, int length) {
  if (length > 0) {
    [[maybe_unused]] const ssize_t n = ::write(2, text, static_cast<std::size_t>(length));
  }
}

}  // namespace

Progress::Progress(long long total, bool quiet)
    : total_(total), shown_(!quiet && total > kBigFile && ::isatty(2) == 1) {
  start_ = lastDraw_ = Clock::now();
}

Progress::~Progress() {
  if (drawn_) {
    char line[96];
    const int n = std::snprintf(line, sizeof line, "\r%70s\r", "");
    writeErr(line, n);
  }
}

void Progress::draw(long long done) {
  // Set even when the redraw is skipped, so the clock is read again only after another kStep
  // bytes. lastDraw_ starts at construction, so work done within 200 ms draws nothing.
  lastDone_ = done;
  const auto now = Clock::now();
  if (now - lastDraw_ < kRedrawEvery) return;
  lastDraw_ = now;
  drawn_ = true;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds / 1e6 : 0;
  char line[128];
  const int n = std::snprintf(
      line, sizeof line, "\rquill: %lld of %lld MB (%d%%), %.0f MB/s   ", done / 1000000,
      total_ / 1000000,
      static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(total_)), rate);
  writeErr(line, n);
}

}  // namespace quill::cli
