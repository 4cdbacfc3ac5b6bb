// Checks on faults that the tests share: the message an action faults with, and a dialogue's
// hand-over to the fault program.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "fault.h"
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
