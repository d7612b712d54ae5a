#pragma once
// The balance table migration.

namespace wendro::balances {

// Writes SldKopf.dat and SldPos.dat from the source. 0, or 90.
int Export_Saldo();

// Brings both files into the target, once per tenant. 0, or 90.
int Import_Saldo();

}  // namespace wendro::balances
