// Waiting in tests on what another process does: a condition polled until it holds, and whether
// a process still runs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>

namespace quill::test {

// Polls `ready` every millisecond (a file's size changes faster than a pane's picture) until it
// holds or `timeout` passes; returns whether it held.
bool pollUntil(const std::function<bool()>& ready,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// True while process `pid` runs (a zombie has ended).
bool alive(pid_t pid);

// How process `pid` waits now: asleep in ppoll with a time-out (a pause, a wait that looks again
// every little while), in ppoll with none (a wait that only an event ends), or neither.
enum class PollWait { Timed, Untimed, None };
PollWait pollWaitOf(pid_t pid);

// How many times process `pid` has slept and woken (its voluntary context switches); -1 when it
// is gone.
long wakeUps(pid_t pid);

}  // namespace quill::test
