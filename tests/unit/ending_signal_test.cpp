// The ending signals' record and the wait that wakes for it: a signal that came just before a wait
// is not slept through, one that comes during it ends it, and a long read of a data file ends at
// its next buffer once one is recorded.
#include "base/ending_signal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "fault_checks.h"
#include "filestore.h"
#include "harness.h"
#include "signal_soon.h"

namespace quill {
namespace {

using test::endedWith;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(EndingSignalTest, ASignalRecordedBeforeTheWaitEndsItAtOnce) {
  recordEndingSignal(SIGHUP);
  const auto start = Clock::now();
  EXPECT_EQ(pollWakingOnEndingSignals(nullptr, 0, 10s), -1);
  EXPECT_EQ(errno, EINTR);
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_EQ(endedWith([] { endOnRecordedSignal(); }), 128 + SIGHUP);
  clearEndingSignal();
  EXPECT_EQ(endedWith([] { endOnRecordedSignal(); }), -1);
}

TEST(EndingSignalTest, ASignalDuringTheWaitEndsItAndTheTimeBoundsItOtherwise) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  pollfd never{pipe[0], POLLIN, 0};  // nothing is ever written
  auto start = Clock::now();
  EXPECT_EQ(pollWakingOnEndingSignals(&never, 1, 100ms), 0);
  EXPECT_GE(Clock::now() - start, 100ms);
  {
    test::SignalSoon signal(100ms);
    start = Clock::now();
    EXPECT_EQ(pollWakingOnEndingSignals(&never, 1, 60s), -1);
    EXPECT_EQ(recordedEndingSignal(), SIGTERM);
    EXPECT_LT(Clock::now() - start, 5s);
  }
  ::close(pipe[0]);
  ::close(pipe[1]);
}

TEST(EndingSignalTest, ALongReadEndsAtItsNextBufferOnceASignalIsRecorded) {
  test::Harness h;
  test::writeFile("BIG", std::string(4 << 20, 'b') + ",\r\n");
  h.files.open(Mode::Input, DataFile::Answer, "BIG", "answer file");
  recordEndingSignal(SIGTERM);
  EXPECT_EQ(endedWith([&] { h.files.readItems(DataFile::Answer, 1); }), 128 + SIGTERM);
  clearEndingSignal();
}

}  // namespace
}  // namespace quill
