#pragma once
// The terminal import: Device.dat into the target's Zcs1140Trm and
// Zcs401Zls. New terminals get the next free grid position and the current
// tenant; terminals that stand on the grid already only get their keyboard
// and balance tables replaced. Every reader is inserted, or updated when the
// insert fails.

#include <span>

#include "db/record.h"
#include "db/target_table.h"
#include "terminals/terminals.h"
#include "transfer/transfer.h"

namespace wendro::terminals {

// The target tables the import writes, with the unique keys a second run
// relies on (checked before the imports).
std::span<const db::Target_Table* const> Target_Tables();

// Each returns 0, the native error code of a failed execution (logged), or
// the execution result (100 when an update matched no row). Empty values go
// to the target as NULL, the tenant columns excepted.

// Looks the scheme tenant up first while the current tenant number is empty.
[[nodiscard]] int SQL_Insert_Trm(const db::Record& terminal);
// Every column but the name and the tenant.
[[nodiscard]] int SQL_Update_Trm(const db::Record& terminal);
// Keyboard table and balance table only.
[[nodiscard]] int SQL_Update_TrmTasSal(const db::Record& terminal);
// Silent on a duplicate key, which still fails.
[[nodiscard]] int SQL_Insert_Rdr(const db::Record& reader);
// By terminal name and reader number.
[[nodiscard]] int SQL_Update_Rdr(const db::Record& reader);

}  // namespace wendro::terminals
