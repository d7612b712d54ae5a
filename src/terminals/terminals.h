#pragma once
// The terminal migration: terminals with their card readers.

#include <span>

#include "counting/target_keys.h"

namespace wendro::terminals {

// Writes Device.dat from the source. 0, or 90 when the file cannot be created.
int Export_Trm();

// Brings Device.dat into the target. 0, or 90 when the file cannot be opened.
int Import_Trm();

// The target tables the import writes, with the unique keys a second run
// relies on (checked before the imports).
std::span<const counting::Keyed_Table> Keyed_Tables();

// The grid search starts at page 1, column 0, row 0.
void Reset_Grid_Search();

}  // namespace wendro::terminals
