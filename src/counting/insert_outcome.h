#pragma once
// What became of an insert, as the run's account counts it: a refused
// insert whose key's row in the target holds what it would have written is
// already there; any other refused insert is a record not taken.

#include <span>
#include <string_view>

#include "db/existing_row.h"
#include "db/record.h"
#include "log/account.h"

namespace wendro::counting {

// What became of an insert of record that returned status, for the given
// tenant: inserted; already there (refused on its key, and the row under
// the key equals the record, fields in skipped aside); or not taken, then
// named with its reason (for a row that differs, its columns, which the
// account lists too).
log::account::Outcome Insert_Outcome(log::account::Target table, int status, const db::Row_Shape& shape,
                                     const db::Record& record, std::span<const int> skipped, std::string_view code,
                                     std::string_view number);

}  // namespace wendro::counting
