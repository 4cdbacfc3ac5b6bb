// placeholder
#include "menu.h"
