// Running quill's command line inside a child of the test process, with a double of the file
// calls in place: the way a test fails one system call of a rewrite and sees what quill says.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "failing_file_calls.h"
#include "quill_run.h"

namespace quill::test {

struct InProcessResult : QuillResult {
  std::array<int, kFileCallKinds> counts{};  // the calls of each kind that quill made
};

// Runs quill with `args` in a forked child, after `setUp` has made its rules on the double;
// standard input is empty.
InProcessResult runQuillWith(const std::vector<std::string>& args,
                             const std::function<void(FailingFileCalls&)>& setUp);

}  // namespace quill::test
