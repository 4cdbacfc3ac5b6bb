// placeholder
#include "answer.h"
