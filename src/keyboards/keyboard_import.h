#pragma once
// The keyboard table import: TstKopf.dat and TstPos.dat into the target, one
// copy of every header and key for each tenant.

#include <span>

#include "counting/target_keys.h"
#include "db/record.h"
#include "transfer/transfer.h"

namespace wendro::keyboards {

// The target tables the import writes, with the unique keys a second run
// relies on (checked before the imports).
std::span<const counting::Keyed_Table> Keyed_Tables();

// One Zcs110Ttb row with the current tenant; a tenant without a number is
// replaced by the scheme tenant first. 0, or the failing status (logged).
int SQL_Insert_Zcs110Ttb(const db::Record& header);

// One Zcs112Tta row with the current tenant as it is. 0, or the failing status.
int SQL_Insert_Zcs112Tta(const db::Record& item);

// One split line of TstKopf.dat or TstPos.dat into the record, which is
// cleared first (a key's date slot stays empty). False, with the line named
// in the run log and the record left alone, for a line too short.
[[nodiscard]] bool Read_Header_Line(const transfer::String_List& fields, db::Record& header);
[[nodiscard]] bool Read_Item_Line(const transfer::String_List& fields, db::Record& item);

}  // namespace wendro::keyboards
