#pragma once
// The terminal migration: terminals with their card readers.

namespace wendro::terminals {

// Writes Device.dat from the source. 0, or 90 when the file cannot be created.
[[nodiscard]] int Export_Trm();

// Brings Device.dat into the target. 0, or 90 when the file cannot be opened.
[[nodiscard]] int Import_Trm();

// The grid search starts at page 1, column 0, row 0.
void Reset_Grid_Search();

}  // namespace wendro::terminals
