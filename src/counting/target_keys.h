#pragma once
// The unique keys a second run relies on. Before the imports the run asks
// the target's catalog for each target table's unique keys: a table without
// the key its rows have takes every row of a second run once more (a
// repeated insert does not fail), so each such table is named in the run
// log and the account, with what a second run would do to it. The facts
// found also tell the comparison of refused inserts which columns are
// numeric.

#include <initializer_list>
#include <span>

#include "db/target_table.h"

namespace wendro::counting {

// Checks the tables of each import in turn, in the order given: the key of
// each is its description's key, with the tenant columns where the
// description has them in its key.
void Check_Target_Keys(std::initializer_list<std::span<const db::Target_Table* const>> imports);

}  // namespace wendro::counting
