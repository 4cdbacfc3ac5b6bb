// quill's core reaching up into the view.
#include "core/fields.h"
// and then, against the arrows:
#include "view/view_state.h"
