#pragma once
// The target statements of the balance table import, on
// Zcsystem.Zcs119Mst (heads) and Zcsystem.Zcs119Msd (positions).

#include <span>
#include <string>
#include <string_view>

#include "db/record.h"
#include "db/target_table.h"
#include "transfer/transfer.h"

namespace wendro::balances {

class Uvw_Lookups;

// The target tables the import writes, with the unique keys a second run
// relies on (checked before the imports).
std::span<const db::Target_Table* const> Target_Tables();

// Insert the record with the current tenant. 0, or the error number.
int SQL_Insert_Zcs119Mst(const db::Record& head);
int SQL_Insert_Zcs119Msd(const db::Record& position);
// Sets the Uvw number of the position's row of the current tenant, where
// that row has none. 0, 100 when no such row, or the error number.
[[nodiscard]] int SQL_Update_MsdUvw(const db::Record& position);

// Lookups: 0 with the output written, otherwise the output is left alone
// (100 no row, -1 failed).
[[nodiscard]] int SQL_GetTermTyp(std::string_view table, std::string& device_type);
[[nodiscard]] int SQL_GetUvw(std::string_view type_table, std::string_view value, std::string& uvw);
// The highest Uvw number of the table and the type balance table together;
// empty when neither has one.
[[nodiscard]] int SQL_GetMaxUvw(std::string_view table, std::string_view type_table, std::string& uvw);

// Gives position its Uvw number from the target's balance tables; true when
// the number is a fresh one (none in the type balance table for its value).
// The lookups go through lookups, which may answer them from what the
// import has already asked and written.
[[nodiscard]] bool Work_Out_Uvw(db::Record& position, Uvw_Lookups& lookups);

}  // namespace wendro::balances
