#pragma once
// The copies of a record that an import writes once for every tenant of the
// target, each counted in the run's account. The database layer walks the
// tenants; what became of each copy is the migrations' to count.

#include <string_view>

#include "db/statement.h"
#include "db/tenant.h"
#include "log/account.h"

namespace wendro::counting {

// db::Insert_For_Each_Tenant with every copy counted in the run's account for
// its tenant, and the record counted once more when the walk broke off or
// found no tenant at all.
template <typename Insert>
void Insert_For_Each_Tenant_Counted(log::account::Target table, std::string_view record, Insert&& insert) {
  bool any_tenant = false;
  const bool walked = db::Insert_For_Each_Tenant(record, [&] {
    any_tenant = true;
    // The copy counts for the tenant of the walk, also where the insert
    // writes the scheme tenant in its place (a tenant row without number).
    log::account::Walk_Tenant(db::Tenant_Code(), db::Tenant_Number());
    const int status = insert();
    const log::account::Outcome outcome =
        status == db::kSuccess ? log::account::Outcome::Inserted : log::account::Outcome::Not_Taken;
    log::account::Imported(table, outcome, db::Tenant_Code(), db::Tenant_Number());
    log::account::End_Walk_Tenant();
    return status;
  });
  if (!walked) {
    log::account::Not_Reached(table);
  } else if (!any_tenant) {
    log::account::No_Tenant(table);
  }
}

}  // namespace wendro::counting
