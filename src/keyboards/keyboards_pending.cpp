// Placeholder phases until the keyboard table migration lands.
#include "keyboards/keyboards.h"

namespace wendro::keyboards {
int Export_Tastatur() { return 0; }
int Import_Tastatur() { return 0; }
}  // namespace wendro::keyboards
