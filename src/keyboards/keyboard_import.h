#pragma once
// The keyboard table import: TstKopf.dat and TstPos.dat into the target, one
// copy of every header and key for each tenant.

#include "db/record.h"

namespace wendro::keyboards {

// One Zcs110Ttb row with the current tenant; a tenant without a number is
// replaced by the scheme tenant first. 0, or the failing status (logged).
int SQL_Insert_Zcs110Ttb(const db::Record& header);

// One Zcs112Tta row with the current tenant as it is. 0, or the failing status.
int SQL_Insert_Zcs112Tta(const db::Record& item);

}  // namespace wendro::keyboards
