// The main() body that the four programs share: real services, run the dialogue, then hand over,
// end, or report a fault.
#pragma once

#include <functional>

#include "console.h"
#include "filestore.h"
#include "next.h"

namespace quill {

using Dialogue = std::function<Next(Console&, FileStore&)>;

// Runs `dialogue` on the real terminal as the program `programName` ("QX2") and acts on what it
// returns. Returns the exit status when the program ends instead of handing over: 0 for the end,
// 1 for a fault, a missing terminal or a hand-over that could not start its program, 128 + signal
// for a signal.
int runProgram(const char* programName, const Dialogue& dialogue);

}  // namespace quill
