// Placeholder phases until the terminal migration lands.
#include "terminals/terminals.h"

namespace wendro::terminals {
int Import_Trm() { return 0; }
void Reset_Grid_Search() {}
}  // namespace wendro::terminals
