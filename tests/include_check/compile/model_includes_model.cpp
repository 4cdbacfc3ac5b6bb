// The model's own headers, as a file of the model includes them: the build takes it.
#include "model/cp437.h"
#include "model/screen.h"
