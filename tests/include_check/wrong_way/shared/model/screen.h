// The model reaching up into the console: the wrong way.
#pragma once
#include "console.h"
