// The model reaching into the files layer: the build must refuse it.
#include "model/screen.h"
// and then, against the arrows:
#include "files/open_file.h"
