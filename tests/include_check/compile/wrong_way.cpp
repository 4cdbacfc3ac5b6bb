// The model reaching into the files layer: the build must refuse it.
#include "files/open_file.h"
#include "model/screen.h"
