#pragma once
// The terminal export: terminals and their card readers from the source into
// Device.dat. The first pass reads Zcs1140Trm with the communication
// parameters of Zcs1140Com; the second, for an older source only, reads the
// terminal table Zcs114Tsm. Both take the readers of each terminal from
// Zcs401Zls.

#include <span>
#include <string_view>

#include "db/record.h"
#include "terminals/terminals.h"

namespace wendro::terminals {

// Terminal cursor over Zcs1140Trm. A fetched legacy type number is turned
// into its device type code.
[[nodiscard]] int SQL_Open_TermAlt();
[[nodiscard]] int SQL_Fetch_TermAlt(db::Record& terminal);
[[nodiscard]] int SQL_Close_TermAlt();

// The communication parameters of the terminal named by terminal's TrmNam,
// with the joined number. 0 filled; 100 no row (terminal unchanged); -1 failed.
[[nodiscard]] int SQL_GetComParm(db::Record& terminal);

// Cursor over every row of the source's Zcs1140Com (always schema-qualified,
// as its delete), each fetched whole into a record of SavedComFields: whole
// is false when a value was longer than its field.
int SQL_Open_ComSave();
int SQL_Fetch_ComSave(db::Record& row, bool& whole);
int SQL_Close_ComSave();
db::Record& Saved_Communication_Record();
// The fields of a saved row, in the table's column order; the first is ComNam.
std::span<const int> Saved_Communication_Fields();

// Reader cursor over the readers of one terminal.
[[nodiscard]] int SQL_OpenReader(std::string_view terminal_name);
[[nodiscard]] int SQL_FetchReader(db::Record& reader);
[[nodiscard]] int SQL_CloseReader();

// Terminal-type cursor over Zcs114Tsm (always schema-qualified), filling the
// terminal record.
int SQL_Open_Zcs114Tsm();
int SQL_Fetch_Zcs114Tsm(db::Record& terminal);
int SQL_Close_Zcs114Tsm();

// Forgets the cursor handles (tests: after the connection was dropped).
void Reset_Export_Cursors();

}  // namespace wendro::terminals
