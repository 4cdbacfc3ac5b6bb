// The menu program's dialogue.
#pragma once

#include "console.h"
#include "filestore.h"
#include "next.h"

namespace quill {

// Runs the dialogue to its end and returns what comes next.
Next runMenu(Console& console, FileStore& files);

}  // namespace quill
