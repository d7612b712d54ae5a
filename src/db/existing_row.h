#pragma once
// The row a refused insert met: when an insert fails on a duplicate key, the
// target's row under that key is read and compared, column by column, with
// what the insert would have written. An equal row is already there (an
// earlier run wrote it); a different one is a record this run did not take.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/catalog.h"
#include "db/columns.h"
#include "db/record.h"
#include "db/target_table.h"

namespace wendro::db {

struct Differing {
  std::string column;
  std::string written;
  std::string found;
};

// The catalog's facts about a target table, for comparing its numbers as
// numbers; a table without facts is compared byte for byte.
void Know_Target_Table(std::string_view plain_name, const Table_Facts& facts);
void Forget_Target_Tables();
// The facts known about a target table; nullptr where none are.
const Table_Facts* Known_Target_Table(std::string_view plain_name);

// Reads the target's row under record's key (and the given tenant) and
// lists every column whose value differs from what the insert writes
// (texts right-trimmed, NULL and empty alike, numbers as numbers where the
// column is numeric); fields in skipped are not compared. 0: the row was
// read; 100: no row under the key; -1: the query failed (logged).
[[nodiscard]] int Compare_With_Target(const Target_Table& table, const Record& record,
                                      std::string_view tenant_code, std::string_view tenant_number, std::span<const int> skipped,
                        std::vector<Differing>& differing);

// "MsdTxt, MsdUvw"
std::string Column_Names(const std::vector<Differing>& differing);

}  // namespace wendro::db
