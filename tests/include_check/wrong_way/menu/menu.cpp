// A dialogue including the console: the right way.
#include "console.h"
