#pragma once
// A record the import did not take, named with its reason in the not-taken
// file; the first one after the target connection was lost also marks in
// the account where the loss began. The batch of the imports names with it
// every record a failed commit lost, so it stays beside the batch in the
// database layer.

#include <span>
#include <string>
#include <string_view>

#include "log/account.h"

namespace wendro::db {

// Why the statement that failed last failed: "Verbindung verloren
// (<state>/<native>)" once the link is gone, else "SQL-Fehler
// <state>/<native>".
std::string Failure_Reason();

void Record_Not_Taken(log::account::Target table, std::string_view tenant, std::span<const std::string> key,
                      std::string_view reason);

// A source row the export lost because a lookup it needed failed (the
// lookup's statement failed last), named with the lookup and its reason.
void Source_Record_Not_Taken(log::account::Source table, std::string_view key, std::string_view lookup);

}  // namespace wendro::db
