#pragma once
// The keyboard table migration.

namespace wendro::keyboards {

// Writes TstKopf.dat and TstPos.dat from the source. 0, or 90.
[[nodiscard]] int Export_Tastatur();

// Brings both files into the target, once per tenant. 0, or 90.
[[nodiscard]] int Import_Tastatur();

}  // namespace wendro::keyboards
