#include "db/not_taken.h"

#include "db/connection.h"
#include "log/not_taken_file.h"

namespace wendro::db {

std::string Failure_Reason() {
  const Diagnostics& d = Last_Diagnostics();
  std::string reason = Connection_Lost() ? "Verbindung verloren (" : "SQL-Fehler (";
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
  std::string record = std::string(name) + " " + (tenant.empty() ? std::string("-") : std::string(tenant));
  for (const std::string& value : key) record += " " + value;
  log::account::Lost_From(record);
}

std::string Tenant_Text(log::account::Target table, std::string_view code, std::string_view number) {
  if (!log::account::Per_Tenant(table)) return {};
  return std::string(code) + "/" + std::string(number);
}

log::account::Outcome Insert_Outcome(log::account::Target table, int status, const Row_Shape& shape,
                                     const Record& record, std::span<const int> skipped, std::string_view code,
                                     std::string_view number) {
  namespace account = log::account;
  if (status == 0) return account::Outcome::Inserted;
  // The reason belongs to the insert: read before the comparison runs.
  std::string reason = Failure_Reason();
  const std::string tenant = Tenant_Text(table, code, number);
  const std::vector<std::string> key = Key_Values(shape, record);
  if (Is_Duplicate_Key(Last_Diagnostics())) {
    std::vector<Differing> differing;
    if (Compare_With_Target(shape, record, code, number, skipped, differing) == 0) {
      if (differing.empty()) return account::Outcome::Already_There;
      reason = "abweichend vorhanden: " + Column_Names(differing);
      std::string key_text;
      for (const std::string& value : key) key_text += (key_text.empty() ? "" : " ") + value;
      for (std::size_t i = 0; i < differing.size(); ++i) {
        account::Present_Differs(table, tenant, key_text, differing[i].column, differing[i].written,
                                 differing[i].found, i == 0);
      }
    }
  }
  Record_Not_Taken(table, tenant, key, reason);
  return account::Outcome::Not_Taken;
}

}  // namespace wendro::db
