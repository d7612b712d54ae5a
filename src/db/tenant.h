#pragma once
// The current tenant: the tenant code and number that every inserting
// migration writes into its tenant columns.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "db/statement.h"

namespace wendro::db {

std::string_view Tenant_Code();
std::string_view Tenant_Number();

// Makes the tenant whose scheme is QUORVALIS current; the defaults
// "01000" / "0" stay current when there is none or the lookup fails.
[[nodiscard]] int SQL_GetMndNumQuorvalis();

// Lazy lookup of the inserts that run outside a per-tenant loop (or must not
// write an empty tenant number): looks the scheme tenant up when the current
// tenant number is empty. False when the tenant the insert is to write is the
// defaults that a failed lookup left, now or on an earlier call: the rules go
// on with them, and the caller counts the row as written on a failed lookup.
[[nodiscard]] bool Ensure_Tenant_Number();

// The current tenant as it stood at a moment, to go back to: a batch done
// again starts from its first line's tenant, so that a lookup the first
// attempt made is made again, and logged, as with one commit per row.
struct Tenant_Mark {
  std::string code;
  std::string number;
  bool defaults_of_failed_lookup = false;
};
Tenant_Mark Mark_Current_Tenant();
void Return_To_Tenant(const Tenant_Mark& mark);

// The tenant cursor over all tenants of the target.
[[nodiscard]] int SQL_Open_MndNumAll();
[[nodiscard]] int SQL_Fetch_MndNumAll();
[[nodiscard]] int SQL_Close_MndNumAll();

// The tenants of one import phase. While a phase is open, the first walk
// over the tenants that reaches the last one keeps them, and every later walk
// of the phase runs over the kept tenants in the same order, with the same
// effects on the current tenant, instead of opening the cursor again. A walk
// that breaks off keeps nothing: the next one opens the cursor afresh.
class Tenant_Phase {
 public:
  Tenant_Phase();
  Tenant_Phase(const Tenant_Phase&) = delete;
  Tenant_Phase& operator=(const Tenant_Phase&) = delete;
  ~Tenant_Phase();
};

// Kept tenants of the open phase; false when there are none (yet).
bool Tenants_Kept();
std::size_t Kept_Tenant_Count();
void Make_Kept_Tenant_Current(std::size_t index);
// What the end of a cursor walk leaves: no current tenant, cursor status 0.
void End_Kept_Tenant_Walk();

// Whether the current tenant came earlier in the walk that has met the
// tenants in seen (a tenant table that lists a tenant twice); one that did
// not joins seen.
bool Repeated_Tenant(std::vector<std::string>& seen);

// Runs insert once for every tenant, each time with that tenant current; a
// tenant that the tenant table lists more than once gets its copy once, and
// repeated runs, with that tenant current, in place of each further copy.
// Returns 100 when the walk reached the last tenant, otherwise the status of
// the open or fetch that broke it off (which has logged its error).
template <typename Insert, typename Repeated>
[[nodiscard]] int For_Each_Tenant(Insert&& insert, Repeated&& repeated) {
  std::vector<std::string> seen;
  auto visit = [&] {
    if (Repeated_Tenant(seen)) {
      repeated();
    } else {
      insert();
    }
  };
  if (Tenants_Kept()) {
    for (std::size_t i = 0; i < Kept_Tenant_Count(); ++i) {
      Make_Kept_Tenant_Current(i);
      visit();
    }
    End_Kept_Tenant_Walk();
    return kNoData;
  }
  static_cast<void>(SQL_Open_MndNumAll());  // a failed open (logged) makes the first fetch fail
  int status = kSuccess;
  while ((status = SQL_Fetch_MndNumAll()) == kSuccess) visit();
  static_cast<void>(SQL_Close_MndNumAll());  // a release gives the run nothing to act on
  return status;
}
template <typename Insert>
[[nodiscard]] int For_Each_Tenant(Insert&& insert) {
  return For_Each_Tenant(insert, [] {});
}

// Names a record that did not arrive in the run log: "<record> Mandant
// <code>/<number> : nicht übernommen." for the current tenant, or
// "<record> : nicht übernommen." when the tenants could not all be walked.
void Log_Not_Taken(std::string_view record, bool for_current_tenant);

// For_Each_Tenant for an insert that returns its status. The error lines of
// a failed insert show only the statement text, so every copy of the record
// that did not arrive is named, and the record once more when the walk
// broke off. False when it broke off.
template <typename Insert, typename Repeated>
[[nodiscard]] bool Insert_For_Each_Tenant(std::string_view record, Insert&& insert, Repeated&& repeated) {
  const int walked = For_Each_Tenant(
      [&] {
        if (insert() != kSuccess) Log_Not_Taken(record, true);
      },
      repeated);
  if (walked != kNoData) Log_Not_Taken(record, false);
  return walked == kNoData;
}

}  // namespace wendro::db
