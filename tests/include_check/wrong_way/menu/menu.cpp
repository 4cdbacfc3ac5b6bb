// A dialogue including the console and the model: the right way.
#include "console.h"
#include "model/screen.h"
