#pragma once
// The rows a source table holds, counted into the run's account before the
// export reads it: the first link of the account's chain of counts.

#include "log/account.h"

namespace wendro::counting {

// A failed count leaves the table uncounted in the account.
void Count_Held(log::account::Source table);

// A table the export reads per parent row (readers, positions, keys): the
// rows it holds, the reads its cursors are to make, and the rows they never
// reach by rule, in one count query taken before the parent rows are read.
// A failed count leaves the table uncounted.
void Count_Held_Per_Parent(log::account::Source table);

}  // namespace wendro::counting
