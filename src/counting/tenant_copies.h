#pragma once
// The copies of a record that an import writes once for every tenant of the
// target, each counted in the run's account. The database layer walks the
// tenants; what became of each copy is the migrations' to count.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "counting/insert_outcome.h"
#include "db/connection.h"
#include "db/existing_row.h"
#include "db/not_taken.h"
#include "db/record.h"
#include "db/statement.h"
#include "db/target_table.h"
#include "db/tenant.h"
#include "log/account.h"

namespace wendro::counting {

// db::Insert_For_Each_Tenant with every copy counted in the run's account
// for its tenant, and the record counted once more when the walk broke off
// or found no tenant at all; a tenant that the tenant table lists twice is
// noted in the account once. A copy refused on its key whose row in the
// target equals it (a worked-out column as Insert_Outcome takes it) is
// already there: counted so, and not named as not taken. Every copy not
// taken goes into the not-taken file.
template <typename Insert>
void Insert_For_Each_Tenant_Counted(const db::Target_Table& shape, std::string_view name, const db::Record& record,
                                    const Worked_Out_Column* worked_out, Insert&& insert) {
  const log::account::Target table = shape.target;
  bool any_tenant = false;
  const bool walked = db::Insert_For_Each_Tenant(
      name,
      [&] {
        any_tenant = true;
        // The copy counts for the tenant of the walk, also where the insert
        // writes the scheme tenant in its place (a tenant row without number).
        log::account::Walk_Tenant(db::Tenant_Code(), db::Tenant_Number());
        const int status = insert();
        const log::account::Outcome outcome =
            counting::Insert_Outcome(status, shape, record, worked_out, db::Tenant_Code(), db::Tenant_Number());
        log::account::Imported(table, outcome, db::Tenant_Code(), db::Tenant_Number());
        log::account::End_Walk_Tenant();
        return outcome == log::account::Outcome::Not_Taken ? status : db::kSuccess;
      },
      [] { log::account::Tenant_Repeated(db::Tenant_Code(), db::Tenant_Number()); });
  if (!walked) {
    // A walk broken off by a lost connection names the connection: the
    // tenant list itself was not at fault.
    const std::string reason = db::Connection_Lost() ? db::Failure_Reason() : "Mandantenliste abgebrochen";
    const std::vector<std::string> key = db::Key_Values(shape, record);
    const std::vector<std::string> tenants = log::account::Not_Reached(table);
    if (tenants.empty()) db::Record_Not_Taken(table, "", key, reason);
    for (const std::string& tenant : tenants) db::Record_Not_Taken(table, tenant, key, reason);
  } else if (!any_tenant) {
    log::account::No_Tenant(table);
    db::Record_Not_Taken(table, "", db::Key_Values(shape, record), "kein Mandant im Ziel");
  }
}

}  // namespace wendro::counting
