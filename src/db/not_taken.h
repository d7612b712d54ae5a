#pragma once
// A record the import did not take, named with its reason in the not-taken
// file; the first one after the target connection was lost also marks in
// the account where the loss began.

#include <span>
#include <string>
#include <string_view>

#include "db/existing_row.h"
#include "db/record.h"
#include "log/account.h"

namespace wendro::db {

// Why the statement that failed last failed: "Verbindung verloren
// (<state>/<native>)" once the link is gone, else "SQL-Fehler
// <state>/<native>".
std::string Failure_Reason();

void Record_Not_Taken(log::account::Target table, std::string_view tenant, std::span<const std::string> key,
                      std::string_view reason);

// "<code>/<number>" for a per-tenant table, empty for the others.
std::string Tenant_Text(log::account::Target table, std::string_view code, std::string_view number);

// What became of an insert of record that returned status, for the given
// tenant: inserted; already there (refused on its key, and the row under
// the key equals the record, fields in skipped aside); or not taken, then
// named with its reason (for a row that differs, its columns, which the
// account lists too).
log::account::Outcome Insert_Outcome(log::account::Target table, int status, const Row_Shape& shape,
                                     const Record& record, std::span<const int> skipped, std::string_view code,
                                     std::string_view number);

}  // namespace wendro::db
