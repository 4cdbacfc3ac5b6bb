// The console reaching past the terminal interface into the real device.
#include "terminal/terminal.h"
// and then, against the arrows:
#include "terminal/tty_terminal.h"
