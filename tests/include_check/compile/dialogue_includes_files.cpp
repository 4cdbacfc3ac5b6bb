// A dialogue reaching past the chief services into the files layer.
#include "console.h"
// and then, against the arrows:
#include "files/open_file.h"
