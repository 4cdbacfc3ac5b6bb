// A layer's header reaching its neighbour by its bare name and through "..".
#pragma once
#include "screen.h"
#include "../console.h"
