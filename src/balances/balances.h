#pragma once
// The balance table migration.

namespace wendro::balances {

// Writes SldKopf.dat and SldPos.dat from the source. 0, or 90.
[[nodiscard]] int Export_Saldo();

// Brings both files into the target, once per tenant. 0, or 90.
[[nodiscard]] int Import_Saldo();

// Empties the head and position records that the export leaves to the
// import (tests).
void Reset_Balance_State();

}  // namespace wendro::balances
