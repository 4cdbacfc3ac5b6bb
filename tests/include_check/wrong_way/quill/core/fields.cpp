// quill's core reaching up into the view: the wrong way.
#include "view/view_state.h"
