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

}  // namespace quill::test
