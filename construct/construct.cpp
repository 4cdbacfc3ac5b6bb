// placeholder
#include "construct.h"
