// Built only by the layering test: a source of the database layer that
// includes a migration's header, which the library arrows forbid.
#include "terminals/grid.h"
