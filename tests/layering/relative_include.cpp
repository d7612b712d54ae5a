// Read only by the layering test, never built: a source of the database
// layer that reaches a migration's header by a path relative to itself,
// which the include roots would not stop.
#include "../terminals/grid.h"
