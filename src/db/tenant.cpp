#include "db/tenant.h"

#include <string>

#include "db/record.h"
#include "db/statement.h"
#include "log/run_log.h"

namespace wendro::db {
namespace {

#define WENDRO_TENANT_FIELDS(X) X(MNDLIZ, 6) X(MNDNUM, 6)
enum TenantField : int { WENDRO_TENANT_FIELDS(WENDRO_FIELD_ENUM) };
constexpr FieldSpec kTenantFields[] = {WENDRO_TENANT_FIELDS(WENDRO_FIELD_SPEC)};

Record& Current() {
  static Record tenant(kTenantFields);
  return tenant;
}
Record& Fetched() {
  static Record image(kTenantFields);
  return image;
}

CursorSlot g_tenant_cursor;

constexpr const char* kSchemeTenantQuery =
    "SELECT  MNDLIZ, MNDNUM  FROM  ZCSYSTEM.ZCS112MND  WHERE UPPER(MNDSCH) = 'QUORVALIS'";
constexpr const char* kAllTenantsQuery = "SELECT  MNDLIZ, MNDNUM  FROM  ZCSYSTEM.ZCS112MND";

}  // namespace

std::string_view Tenant_Code() { return Current().View(MNDLIZ); }
std::string_view Tenant_Number() { return Current().View(MNDNUM); }

int SQL_GetMndNumQuorvalis() {
  Current().Set(MNDLIZ, "01000");
  Current().Set(MNDNUM, "0");
  const int status = Query_Row("SQL_GetMndNumQuorvalis", kSchemeTenantQuery, {}, Fetched());
  if (status == 0) Current() = Fetched();
  return status;
}

void Ensure_Tenant_Number() {
  if (Tenant_Number().empty()) SQL_GetMndNumQuorvalis();
}

int SQL_Open_MndNumAll() {
  return Open_Cursor(g_tenant_cursor, "SQL_Open_MndNumAll", kAllTenantsQuery, Concurrency::Lock, {},
                     ErrorNumber::Native());
}

int SQL_Fetch_MndNumAll() {
  Current().Clear();
  const int status = Fetch_Cursor(g_tenant_cursor, "SQL_Fetch_MndNumAll", Fetched(), {}, /*record_status=*/false);
  if (status == 0) Current() = Fetched();
  return status;
}

int SQL_Close_MndNumAll() { return Close_Cursor(g_tenant_cursor); }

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
  Close_Cursor(g_tenant_cursor);
  Current().Clear();
}

}  // namespace wendro::db
