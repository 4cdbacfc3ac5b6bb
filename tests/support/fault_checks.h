// Checks on faults that the tests share: the message an action faults with, the status a session
// ends with, and a dialogue's hand-over to the fault program.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/fault.h"
#include "base/session_ended.h"
#include "next.h"

namespace quill::test {

// The message of the Fault that `action` throws, or "<no fault>".
template <typename Action>
std::string faultOf(Action action) {
  try {
    action();
  } catch (const Fault& fault) {
    return fault.what();
  }
  return "<no fault>";
}

// The status of the SessionEnded that `action` throws, or -1 when it returns.
template <typename Action>
int endedWith(Action action) {
  try {
    action();
  } catch (const SessionEnded& ended) {
    return ended.status();
  }
  return -1;
}

// A hand-over to the fault program, spelled `program` ("error", "ERROR"), whose fault message
// holds `part`.
inline void expectErrorHandOver(const Next& next, std::string_view program,
                                const std::string& part) {
  EXPECT_FALSE(next.isEnd());
  EXPECT_EQ(next.program, program);
  ASSERT_TRUE(next.fault.has_value());
  EXPECT_NE(next.fault->find(part), std::string::npos) << *next.fault;
}

}  // namespace quill::test
