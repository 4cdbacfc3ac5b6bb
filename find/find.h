// The find program's dialogue.
#pragma once

#include "console.h"
#include "filestore.h"
#include "next.h"
#include "printer.h"

namespace quill {

// Runs the dialogue to its end and returns what comes next. Match reports the user sends to the
// printer go to `printer`, one job per look-up.
Next runFind(Console& console, FileStore& files, Printer& printer);

}  // namespace quill
