// placeholder
#include "find.h"
