// The console reaching into the files layer, which only the FileStore stands on.
#include "next.h"
// and then, against the arrows:
#include "files/open_file.h"
