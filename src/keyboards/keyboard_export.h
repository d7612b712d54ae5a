#pragma once
// The keyboard table export: the source's keyboard tables that a terminal
// uses, with the new system's values of their device type, into TstKopf.dat
// and TstPos.dat.

#include "db/record.h"

namespace wendro::keyboards {

// Header cursor over ZCSYSTEM.O2100TastTab. 0, or -1 (logged).
[[nodiscard]] int SQL_Open_TstKopfAlt();
// 0 with the next header in header, 100 after the last, -1 on an error.
[[nodiscard]] int SQL_Fetch_TstKopfAlt(db::Record& header);
[[nodiscard]] int SQL_Close_TstKopfAlt();

// Item cursor over the keys of the header's keyboard table. 0, or -1.
[[nodiscard]] int SQL_Open_TstPosAlt(const db::Record& header);
[[nodiscard]] int SQL_Fetch_TstPosAlt(db::Record& item);
[[nodiscard]] int SQL_Close_TstPosAlt();

// Closes the module's cursors and empties its records (tests).
void Reset_Keyboard_State();

}  // namespace wendro::keyboards
