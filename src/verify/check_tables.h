#pragma once
// The target tables the read-back checks, each by the description its
// import writes by: the transfer file whose lines its writes came from, the
// columns a write sets, the key its rows are found by, and whether several
// rows may share that key.

#include <span>

#include "db/target_table.h"
#include "log/account.h"
#include "transfer/transfer.h"

namespace wendro::verify::read_back {

namespace account = log::account;
using account::Target;
using transfer::String_List;

// Constant values are read back into fields this wide.
constexpr int kConstantWidth = 12;
// Tenant codes and numbers are read back into fields this wide.
constexpr int kTenantWidth = 41;

// The tables in the order the check reads them back.
std::span<const db::Target_Table* const> Check_Tables();

}  // namespace wendro::verify::read_back
