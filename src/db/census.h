#pragma once
// The rows a source table holds, counted once when the export begins, so
// that the account can show that every row was read or why it was not.

#include <string_view>

#include "log/account.h"

namespace wendro::db {

// The rows of table (a name without schema; the schema follows the source
// as the export's statements do); -1 when the count failed (logged).
long long Count_Rows(std::string_view table);

// Counts the source table into the run's account; a failed count leaves it
// uncounted there.
void Count_Held(log::account::Source table);

}  // namespace wendro::db
