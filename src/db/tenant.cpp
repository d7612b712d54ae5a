#include "db/tenant.h"

#include <string>
#include <vector>

#include "db/record.h"
#include "db/session.h"
#include "db/statement.h"
#include "log/run_log.h"

namespace wendro::db {
namespace {

// The enum and the layout come from this one list. Both queries must select in its order, because
// an empty column list binds the fields in record order.
#define WENDRO_TENANT_FIELDS(X) X(MNDLIZ, 6) X(MNDNUM, 6)
enum Tenant_Field : int { WENDRO_TENANT_FIELDS(WENDRO_FIELD_ENUM) };
constexpr Field_Spec kTenantFields[] = {WENDRO_TENANT_FIELDS(WENDRO_FIELD_SPEC)};

// The tenants of the open import phase, as the cursor delivered them.
struct Phase_Tenants {
  bool open = false;      // a phase is open
  bool reading = false;   // the cursor walk under way is being kept
  bool complete = false;  // a walk reached the last tenant
  std::vector<Record> tenants;
};

}  // namespace

// The session's current tenant, its cursor over all tenants and the
// tenants of the open phase.
struct Tenant_State {
  Tenant_State() = default;
  Tenant_State(const Tenant_State&) = delete;
  Tenant_State& operator=(const Tenant_State&) = delete;
  // A cursor left open is released on the session's connection.
  ~Tenant_State() { static_cast<void>(Close_Cursor(cursor)); }

  Record current{kTenantFields};
  Record fetched{kTenantFields};
  Cursor_Slot cursor;
  Phase_Tenants phase;
  // The current tenant is the defaults that a failed scheme lookup left:
  // the inserts that write it go on as the rules say, and count each such
  // row.
  bool defaults_of_failed_lookup = false;
};
Tenant_State* New_Tenant_State() { return new Tenant_State(); }
void Session_Part_Deleter::operator()(Tenant_State* part) const { delete part; }

namespace {

Tenant_State& T() { return Session::In_Use().Tenants(); }
Record& Current() { return T().current; }
Record& Fetched() { return T().fetched; }

constexpr const char* kSchemeTenantQuery =
    "SELECT  MNDLIZ, MNDNUM  FROM  ZCSYSTEM.ZCS112MND  WHERE UPPER(MNDSCH) = 'QUORVALIS'";
constexpr const char* kAllTenantsQuery = "SELECT  MNDLIZ, MNDNUM  FROM  ZCSYSTEM.ZCS112MND";

// Keeps what a fetch of the walk being kept delivered; a failed fetch
// ends the keeping.
void Keep_Fetched_Tenant(int status) {
  if (!T().phase.reading) return;
  if (status == 0) {
    T().phase.tenants.push_back(Fetched());
    return;
  }
  T().phase.reading = false;
  T().phase.complete = status == kNoData;
  if (!T().phase.complete) T().phase.tenants.clear();
}

}  // namespace

Tenant_Phase::Tenant_Phase() {
  T().phase = Phase_Tenants{};
  T().phase.open = true;
}
Tenant_Phase::~Tenant_Phase() { T().phase = Phase_Tenants{}; }

bool Tenants_Kept() { return T().phase.open && T().phase.complete; }
std::size_t Kept_Tenant_Count() { return T().phase.tenants.size(); }
void Make_Kept_Tenant_Current(std::size_t index) {
  Current() = T().phase.tenants[index];
  T().defaults_of_failed_lookup = false;
}

void End_Kept_Tenant_Walk() {
  Current().Clear();
  T().defaults_of_failed_lookup = false;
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
  T().defaults_of_failed_lookup = status != kSuccess && status != kNoData;
  return status;
}

Tenant_Mark Mark_Current_Tenant() {
  return Tenant_Mark{std::string(Tenant_Code()), std::string(Tenant_Number()), T().defaults_of_failed_lookup};
}

void Return_To_Tenant(const Tenant_Mark& mark) {
  Current().Clear();
  Current().Set(MNDLIZ, mark.code);
  Current().Set(MNDNUM, mark.number);
  T().defaults_of_failed_lookup = mark.defaults_of_failed_lookup;
}

bool Ensure_Tenant_Number() {
  // Not found or failed (logged), the insert writes the tenant as it stands.
  if (Tenant_Number().empty()) static_cast<void>(SQL_GetMndNumQuorvalis());
  return !T().defaults_of_failed_lookup;
}

int SQL_Open_MndNumAll() {
  T().phase.reading = T().phase.open && !T().phase.complete;
  if (T().phase.reading) T().phase.tenants.clear();
  return Open_Cursor(T().cursor, "SQL_Open_MndNumAll", kAllTenantsQuery, Concurrency::Lock, {},
                     Logged_Number::Native());
}

int SQL_Fetch_MndNumAll() {
  Current().Clear();
  T().defaults_of_failed_lookup = false;
  const int status = Fetch_Cursor(T().cursor, "SQL_Fetch_MndNumAll", Fetched(), {}, /*record_status=*/false);
  if (status == 0) Current() = Fetched();
  Keep_Fetched_Tenant(status);
  return status;
}

int SQL_Close_MndNumAll() { return Close_Cursor(T().cursor); }

bool Repeated_Tenant(std::vector<std::string>& seen) {
  std::string tenant(Tenant_Code());
  // The zero byte keeps code and number apart: without it 1 / 23 and 12 / 3 would both read 123.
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

}  // namespace wendro::db
