// quill's core reaching into the terminal device.
#include "files/record_lines.h"
// and then, against the arrows:
#include "terminal/tty_terminal.h"
