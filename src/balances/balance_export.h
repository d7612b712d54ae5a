#pragma once
// The source cursors of the balance table export, over the legacy tables
// ZCSYSTEM.O2101SalTab (heads) and ZCSYSTEM.G2101SalLst (positions).

#include "db/record.h"

namespace wendro::balances {

[[nodiscard]] int SQL_Open_SldKopfAlt();
// Fills head from the next head row: 0, 100 at the end, -1 no cursor or error.
[[nodiscard]] int SQL_Fetch_SldKopfAlt(db::Record& head);
[[nodiscard]] int SQL_Close_SldKopfAlt();

// The positions of the balance table that head names.
[[nodiscard]] int SQL_Open_SldPosAlt(const db::Record& head);
[[nodiscard]] int SQL_Fetch_SldPosAlt(db::Record& position);
[[nodiscard]] int SQL_Close_SldPosAlt();

}  // namespace wendro::balances
