#pragma once
// The keyboard table import: TstKopf.dat and TstPos.dat into the target, one
// copy of every header and key for each tenant.

#include <span>

#include "db/record.h"
#include "db/target_table.h"
#include "transfer/transfer.h"

namespace wendro::keyboards {

// The target tables the import writes, with the unique keys a second run
// relies on (checked before the imports).
std::span<const db::Target_Table* const> Target_Tables();

// One Zcs110Ttb row with the current tenant; a tenant without a number is
// replaced by the scheme tenant first. 0, or the failing status (logged).
int SQL_Insert_Zcs110Ttb(const db::Record& header);

// One Zcs112Tta row with the current tenant as it is. 0, or the failing status.
int SQL_Insert_Zcs112Tta(const db::Record& item);

}  // namespace wendro::keyboards
