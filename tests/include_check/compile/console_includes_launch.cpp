// The console reaching up into the launch. The compiler looks beside the including file first;
// the chief services' folder holds no other folder, so only the include roots can answer.
#include "console.h"
// and then, against the arrows:
#include "launch/program.h"
