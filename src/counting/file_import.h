#pragma once
// The import of one transfer file into one target table, a record a line,
// each record inserted once for every tenant and counted in the account.

#include <functional>
#include <optional>

#include "counting/insert_outcome.h"
#include "db/record.h"
#include "db/target_table.h"

namespace wendro::counting {

struct File_Import {
  // One copy of the record for the current tenant: 0, or the failing status.
  std::function<int()> insert;
  // The record's columns that the rules work out from the target before its
  // copies go in; the one it returns is compared with a refused row's as
  // Insert_Outcome takes it.
  std::function<std::optional<Worked_Out_Column>()> work_out = {};
  // The batch's rows went back: what the import learnt from them is gone.
  std::function<void()> rolled_back = {};
};

// Reads every line of the table's file that holds a whole record into
// record and inserts its copies; a copy that does not arrive is named in
// the run log by the record's name (db::Record_Name), a line too short or cut by a failed write counted as
// skipped. False when the file cannot be opened.
[[nodiscard]] bool Import_File(const db::Target_Table& table, db::Record& record, const File_Import& import);

}  // namespace wendro::counting
