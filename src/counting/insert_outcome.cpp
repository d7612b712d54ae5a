/*
 * Turns the status of one insert into the outcome to be counted. A failure on a duplicate key
 * leads to a comparison with the row in the target: an equal row is Already_There, and every other
 * failure is recorded as not taken with its reason.
 */
#include "counting/insert_outcome.h"

#include <string>
#include <vector>

#include "db/connection.h"
#include "db/not_taken.h"
#include "db/statement.h"

namespace wendro::counting {
namespace {

namespace account = log::account;

// "<code>/<number>" for a per-tenant table, empty for the others.
std::string Tenant_Text(account::Target table, std::string_view code, std::string_view number) {
  if (!account::Per_Tenant(table)) return {};
  return std::string(code) + "/" + std::string(number);
}

}  // namespace

account::Outcome Insert_Outcome(account::Target table, int status, const db::Row_Shape& shape,
                                const db::Record& record, std::span<const int> skipped, std::string_view code,
                                std::string_view number) {
  if (status == db::kSuccess) return account::Outcome::Inserted;
  // The reason belongs to the insert: read before the comparison runs.
  std::string reason = db::Failure_Reason();
  const std::string tenant = Tenant_Text(table, code, number);
  const std::vector<std::string> key = db::Key_Values(shape, record);
  // The diagnostics must still be those of the insert, so no other statement may run before this
  // test.
  if (db::Is_Duplicate_Key(db::Last_Diagnostics())) {
    std::vector<db::Differing> differing;
    // If the comparison itself fails, reason keeps the insert's own failure and the record is not
    // taken.
    if (db::Compare_With_Target(shape, record, code, number, skipped, differing) == db::kSuccess) {
      if (differing.empty()) return account::Outcome::Already_There;
      reason = "abweichend vorhanden: " + db::Column_Names(differing);
      std::string key_text;
      for (const std::string& value : key) key_text += (key_text.empty() ? "" : " ") + value;
      for (std::size_t i = 0; i < differing.size(); ++i) {
        // The last argument is true for the first differing column only: three columns give three
        // calls, one of them with true.
        account::Present_Differs(table, tenant, key_text, differing[i].column, differing[i].written,
                                 differing[i].found, i == 0);
      }
    }
  }
  db::Record_Not_Taken(table, tenant, key, reason);
  return account::Outcome::Not_Taken;
}

}  // namespace wendro::counting
