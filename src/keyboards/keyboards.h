#pragma once
// The keyboard table migration.

#include <span>

#include "counting/target_keys.h"

namespace wendro::keyboards {

// Writes TstKopf.dat and TstPos.dat from the source. 0, or 90.
int Export_Tastatur();

// Brings both files into the target, once per tenant. 0, or 90.
int Import_Tastatur();

// The target tables the import writes, with the unique keys a second run
// relies on (checked before the imports).
std::span<const counting::Keyed_Table> Keyed_Tables();

}  // namespace wendro::keyboards
