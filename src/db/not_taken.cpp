/*
 * Words the reason a record was lost and passes it, with the record's name and key, to the
 * not-taken file. The reason comes from the session's last diagnostics, so it must be fetched
 * before another failure replaces them.
 */
#include "db/not_taken.h"

#include "db/connection.h"
#include "db/reports.h"
#include "db/session.h"
#include "log/not_taken_file.h"

namespace wendro::db {

std::string Failure_Reason() {
  const Diagnostics& d = Last_Diagnostics();
  // Tested first, so that a link dropped by a timeout is reported as the timeout.
  if (Connection_Lost_By_Timeout() || (!Connection_Lost() && Is_Timeout(d))) return "Zeitüberschreitung nach " + std::to_string(Timeout()) + " s";
  std::string reason = Connection_Lost() ? "Verbindung verloren (" : "SQL-Fehler (";
  // State 42S02 with native code 1146 gives "SQL-Fehler (42S02/1146)".
  reason += d.sql_state;
  reason += '/';
  reason += std::to_string(static_cast<long>(d.native));
  reason += ')';
  return reason;
}

void Record_Not_Taken(log::account::Target table, std::string_view tenant, std::span<const std::string> key,
                      std::string_view reason) {
  const char* name = log::account::Target_Name(table);
  log::Name_Not_Taken(name, tenant, key, reason);
  if (!Connection_Lost()) return;
  // Without a tenant, table X and key values 7 and 2 give "X - 7 2".
  std::string record = std::string(name) + " " + (tenant.empty() ? std::string("-") : std::string(tenant));
  for (const std::string& value : key) record += " " + value;
  Session::In_Use().Reports().Lost_From(record);
}

void Source_Record_Not_Taken(log::account::Source table, std::string_view key, std::string_view lookup) {
  const std::string values[] = {std::string(key)};
  log::Name_Not_Taken(log::account::Source_Name(table), "", values,
                      "Nachschlagen fehlgeschlagen (" + std::string(lookup) + "): " + Failure_Reason());
}

}  // namespace wendro::db
