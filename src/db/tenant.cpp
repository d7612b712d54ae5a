#include "db/tenant.h"

#include <string>
#include <vector>

#include "db/record.h"
#include "db/statement.h"
#include "log/run_log.h"

namespace wendro::db {
namespace {

#define WENDRO_TENANT_FIELDS(X) X(MNDLIZ, 6) X(MNDNUM, 6)
enum Tenant_Field : int { WENDRO_TENANT_FIELDS(WENDRO_FIELD_ENUM) };
constexpr Field_Spec kTenantFields[] = {WENDRO_TENANT_FIELDS(WENDRO_FIELD_SPEC)};

Record& Current() {
  static Record tenant(kTenantFields);
  return tenant;
}
Record& Fetched() {
  static Record image(kTenantFields);
  return image;
}

Cursor_Slot g_tenant_cursor;

// The current tenant is the defaults that a failed scheme lookup left: the
// inserts that write it go on as the rules say, and count each such row.
bool g_defaults_of_failed_lookup = false;

// The tenants of the open import phase, as the cursor delivered them.
struct Phase_Tenants {
  bool open = false;      // a phase is open
  bool reading = false;   // the cursor walk under way is being kept
  bool complete = false;  // a walk reached the last tenant
  std::vector<Record> tenants;
};
Phase_Tenants g_phase;

constexpr const char* kSchemeTenantQuery =
    "SELECT  MNDLIZ, MNDNUM  FROM  ZCSYSTEM.ZCS112MND  WHERE UPPER(MNDSCH) = 'QUORVALIS'";
constexpr const char* kAllTenantsQuery = "SELECT  MNDLIZ, MNDNUM  FROM  ZCSYSTEM.ZCS112MND";

// Keeps what a fetch of the walk being kept delivered; a failed fetch
// ends the keeping.
void Keep_Fetched_Tenant(int status) {
  if (!g_phase.reading) return;
  if (status == 0) {
    g_phase.tenants.push_back(Fetched());
    return;
  }
  g_phase.reading = false;
  g_phase.complete = status == kNoData;
  if (!g_phase.complete) g_phase.tenants.clear();
}

}  // namespace

Tenant_Phase::Tenant_Phase() {
  g_phase = Phase_Tenants{};
  g_phase.open = true;
}
Tenant_Phase::~Tenant_Phase() { g_phase = Phase_Tenants{}; }

bool Tenants_Kept() { return g_phase.open && g_phase.complete; }
std::size_t Kept_Tenant_Count() { return g_phase.tenants.size(); }
void Make_Kept_Tenant_Current(std::size_t index) {
  Current() = g_phase.tenants[index];
  g_defaults_of_failed_lookup = false;
}

void End_Kept_Tenant_Walk() {
  Current().Clear();
  g_defaults_of_failed_lookup = false;
  Fetched().Clear();
  Set_Last_Cursor_Status(0);
}

std::string_view Tenant_Code() { return Current().View(MNDLIZ); }
std::string_view Tenant_Number() { return Current().View(MNDNUM); }

int SQL_GetMndNumQuorvalis() {
  Current().Set(MNDLIZ, "01000");
  Current().Set(MNDNUM, "0");
  const int status = Query_Row("SQL_GetMndNumQuorvalis", kSchemeTenantQuery, {}, Fetched());
  if (status == 0) Current() = Fetched();
  g_defaults_of_failed_lookup = status != kSuccess && status != kNoData;
  return status;
}

Tenant_Mark Mark_Current_Tenant() {
  return Tenant_Mark{std::string(Tenant_Code()), std::string(Tenant_Number()), g_defaults_of_failed_lookup};
}

void Return_To_Tenant(const Tenant_Mark& mark) {
  Current().Clear();
  Current().Set(MNDLIZ, mark.code);
  Current().Set(MNDNUM, mark.number);
  g_defaults_of_failed_lookup = mark.defaults_of_failed_lookup;
}

bool Ensure_Tenant_Number() {
  // Not found or failed (logged), the insert writes the tenant as it stands.
  if (Tenant_Number().empty()) static_cast<void>(SQL_GetMndNumQuorvalis());
  return !g_defaults_of_failed_lookup;
}

int SQL_Open_MndNumAll() {
  g_phase.reading = g_phase.open && !g_phase.complete;
  if (g_phase.reading) g_phase.tenants.clear();
  return Open_Cursor(g_tenant_cursor, "SQL_Open_MndNumAll", kAllTenantsQuery, Concurrency::Lock, {},
                     Logged_Number::Native());
}

int SQL_Fetch_MndNumAll() {
  Current().Clear();
  g_defaults_of_failed_lookup = false;
  const int status = Fetch_Cursor(g_tenant_cursor, "SQL_Fetch_MndNumAll", Fetched(), {}, /*record_status=*/false);
  if (status == 0) Current() = Fetched();
  Keep_Fetched_Tenant(status);
  return status;
}

int SQL_Close_MndNumAll() { return Close_Cursor(g_tenant_cursor); }

bool Repeated_Tenant(std::vector<std::string>& seen) {
  std::string tenant(Tenant_Code());
  tenant.append(1, '\0').append(Tenant_Number());
  for (const std::string& earlier : seen) {
    if (earlier == tenant) return true;
  }
  seen.push_back(std::move(tenant));
  return false;
}

void Log_Not_Taken(std::string_view record, bool for_current_tenant) {
  const std::string name(record);
  if (for_current_tenant) {
    log::Log_Printf("%s Mandant %s/%s : nicht übernommen.", name.c_str(), Current().Text(MNDLIZ),
                    Current().Text(MNDNUM));
  } else {
    log::Log_Printf("%s : nicht übernommen.", name.c_str());
  }
}

void Reset_Tenant_State() {
  static_cast<void>(Close_Cursor(g_tenant_cursor));
  g_phase = Phase_Tenants{};
  Current().Clear();
  g_defaults_of_failed_lookup = false;
}

}  // namespace wendro::db
