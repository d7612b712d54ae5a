#pragma once
// The balance table migration.

namespace wendro::balances {

// Writes SldKopf.dat and SldPos.dat from the source. 0, or 90.
[[nodiscard]] int Export_Saldo();

// Brings both files into the target, once per tenant. 0, or 90.
[[nodiscard]] int Import_Saldo();

// Closes the source cursors and empties the records (tests); call it while
// the connection that opened the cursors is still up.
void Reset_Balance_State();

}  // namespace wendro::balances
