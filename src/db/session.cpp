#include "db/session.h"

#include "config/settings.h"
#include "db/batch.h"
#include "db/connection.h"
#include "db/reports.h"

namespace wendro::db {

Session_Settings Session_Settings::Defaults() {
  Session_Settings settings;
  settings.timeout_seconds = config::kDefaultTimeoutSeconds;
  settings.batch_rows = batch::kDefaultRows;
  return settings;
}

Session::Session(const Session_Settings& settings)
    : previous_(in_use_),
      reports_(settings.reports != nullptr ? *settings.reports : No_Reports()),
      connection_(New_Connection_State(settings)),
      statements_(New_Statement_State()),
      tenants_(New_Tenant_State()),
      batch_(New_Batch_State(settings)),
      target_tables_(New_Target_Table_State()) {
  in_use_ = this;
}

Session::~Session() {
  // The parts are released while the session is still in use: the tenants'
  // cursor and the kept statements are freed on this session's connection,
  // and the connection ends last.
  in_use_ = this;
  target_tables_.reset();
  batch_.reset();
  tenants_.reset();
  static_cast<void>(Disconnect_Odbc());
  statements_.reset();
  connection_.reset();
  in_use_ = previous_;
}

}  // namespace wendro::db
