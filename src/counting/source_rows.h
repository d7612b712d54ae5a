#pragma once
// The rows a source table holds, counted into the run's account before the
// export reads it: the first link of the account's chain of counts.

#include "log/account.h"

namespace wendro::counting {

// A failed count leaves the table uncounted in the account.
void Count_Held(log::account::Source table);

}  // namespace wendro::counting
