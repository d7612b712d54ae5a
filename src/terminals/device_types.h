#pragma once
// Device type codes of the new system ("3527-010") and the legacy type
// numbers that older sources keep in the same column.

#include <string_view>

#include "log/account.h"

namespace wendro::terminals {

inline constexpr int kDeviceTypeWidth = 9;  // 8 characters and the terminator

// Replaces a legacy type number in type (a 9-byte field) by its device type
// code, "???" when it has none. Terminals of the 30 to 37 family whose
// application text names "3689" are 3689 devices.
void MapTermTyp(char* type, std::string_view application);

// The device type code of the first terminal of ZCSYSTEM.Zcs114Tsm whose
// column (TsmSal or TsmTas) holds value. 0 code written; 100 no terminal;
// -1 lookup failed (logged).
[[nodiscard]] int SQL_GetTerm(std::string_view value, char* type, const char* column);

// Whether a terminal of the source names the source table (a balance or
// keyboard table, of the given source) in its column, with SQL_GetTerm. A
// table that no terminal uses has no place in the new system: it is left
// out, with its run-log line under label ("Saldotab."). A failed lookup gets
// the same line, but the table is then lost, not left out: it is named with
// the lookup's reason.
[[nodiscard]] bool Used_By_Terminal(log::account::Source source, const char* label, const char* table, char* type,
                                    const char* column);

}  // namespace wendro::terminals
