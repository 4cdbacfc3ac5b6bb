// SignalSoon: an ending signal (SIGTERM) sent to the test process after a delay, with the
// program's recording handler installed for it, so a wait under test can be seen to end on it.
#pragma once

#include <signal.h>
#include <time.h>

#include <chrono>

#include "base/ending_signal.h"

namespace quill::test {

class SignalSoon {
 public:
  explicit SignalSoon(std::chrono::milliseconds delay) {
    struct sigaction act {};
    act.sa_handler = recordEndingSignal;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &act, &saved_);
    clearEndingSignal();
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGTERM;
    timer_create(CLOCK_MONOTONIC, &event, &timer_);
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(delay.count() / 1000);
    when.it_value.tv_nsec = static_cast<long>(delay.count() % 1000) * 1'000'000;
    timer_settime(timer_, 0, &when, nullptr);
  }
  ~SignalSoon() {
    timer_delete(timer_);
    sigaction(SIGTERM, &saved_, nullptr);
    clearEndingSignal();
  }
  SignalSoon(const SignalSoon&) = delete;
  SignalSoon& operator=(const SignalSoon&) = delete;

 private:
  struct sigaction saved_ {};
  timer_t timer_{};
};

}  // namespace quill::test
