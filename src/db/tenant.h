#pragma once
// The current tenant: the tenant code and number that every inserting
// migration writes into its tenant columns.

#include <string_view>

namespace wendro::db {

std::string_view Tenant_Code();
std::string_view Tenant_Number();

// Makes the tenant whose scheme is QUORVALIS current; the defaults
// "01000" / "0" stay current when there is none or the lookup fails.
int SQL_GetMndNumQuorvalis();

// Lazy lookup of the inserts that run outside a per-tenant loop (or must not
// write an empty tenant number): looks the scheme tenant up when the current
// tenant number is empty.
void Ensure_Tenant_Number();

// The tenant cursor over all tenants of the target.
int SQL_Open_MndNumAll();
int SQL_Fetch_MndNumAll();
int SQL_Close_MndNumAll();

// Runs insert once for every tenant, each time with that tenant current.
template <typename Insert>
void For_Each_Tenant(Insert&& insert) {
  SQL_Open_MndNumAll();
  while (SQL_Fetch_MndNumAll() == 0) insert();
  SQL_Close_MndNumAll();
}

// Back to the start state (tests).
void Reset_Tenant_State();

}  // namespace wendro::db
