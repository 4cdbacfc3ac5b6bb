// quill's core reaching up into a command.
#include "core/query.h"
// and then, against the arrows:
#include "commands/command.h"
