#pragma once
// What became of an insert, as the run's account counts it: a refused
// insert whose key's row in the target holds what it would have written is
// already there; any other refused insert is a record not taken.

#include <functional>
#include <string_view>

#include "db/existing_row.h"
#include "db/record.h"
#include "db/target_table.h"
#include "log/account.h"

namespace wendro::counting {

// A column whose value the rules work out on each run from what the target
// holds then (a balance position's Uvw number). A fresh value need not agree
// with the one a row refused on its key has: the numbers in use have moved
// on since the run that wrote it. A row that has no value where the record
// has one was written before the rules could work it out (its balance head
// was missing then): fill sets that column alone on the row, for the
// current tenant, and returns the statement's status.
struct Worked_Out_Column {
  int field = -1;
  bool fresh = false;
  std::function<int()> fill;
};

// What became of an insert of record that returned status, for the given
// tenant: inserted; already there (refused on its key, and the row under
// the key equals the record, a worked-out column as above); updated (the
// row lacked only the worked-out value, and fill set it); or not taken,
// then named with its reason (for a row that differs, its columns, which
// the account lists too).
log::account::Outcome Insert_Outcome(int status, const db::Target_Table& table, const db::Record& record,
                                     const Worked_Out_Column* worked_out, std::string_view code,
                                     std::string_view number);

}  // namespace wendro::counting
