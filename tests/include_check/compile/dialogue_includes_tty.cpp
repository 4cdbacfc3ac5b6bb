// A dialogue reaching past the terminal interface into the real device.
#include "filestore.h"
// and then, against the arrows:
#include "terminal/tty_terminal.h"
