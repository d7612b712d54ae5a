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

#include "db/existing_row.h"
#include "log/account.h"

namespace wendro::counting {

// A target table as an import writes it: its key is the shape's key, with
// the tenant columns where the shape has them in its key.
struct Keyed_Table {
  log::account::Target table;
  const db::Row_Shape& shape;
};

// Checks the tables of each import in turn, in the order given.
void Check_Target_Keys(std::initializer_list<std::span<const Keyed_Table>> imports);

}  // namespace wendro::counting
