#include "db/batch.h"

#include <cstring>
#include <string>

#include "db/connection.h"
#include "db/not_taken.h"
#include "db/statement.h"
#include "log/account.h"
#include "log/not_taken_file.h"
#include "log/run_log.h"

namespace wendro::db::batch {
namespace {

namespace account = log::account;

// What became of the transaction of the batch under way.
enum class Transaction {
  Holding,  // it holds every row the batch wrote
  Lost,     // rolled back, or aborted: the batch's rows must be written again
  Broken,   // the connection is gone: nothing of the batch will arrive
};

struct State {
  std::size_t rows_per_batch = kDefaultRows;
  bool open = false;  // autocommit is off, a phase's records are batched
  Server server = Server::Other;
  Transaction transaction = Transaction::Holding;
  std::size_t rows = 0;  // written since the last commit
  bool ended_by_server = false;  // the lost transaction was rolled back by the server itself
};
State g_state;
Records* g_open_records = nullptr;  // the phase whose records are batched now

bool Set_Autocommit(bool on) {
  const SQLULEN value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
  if (SQL_SUCCEEDED(SQLSetConnectAttr(Connection_Handle(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(value),
                                      SQL_IS_UINTEGER))) {
    return true;
  }
  // A driver may fail the switch for the end of a transaction the server
  // rolled back already, and switch all the same (SQLite's after a
  // RAISE(ROLLBACK)): the connection tells which mode holds.
  SQLUINTEGER now = 0;
  return SQL_SUCCEEDED(SQLGetConnectAttr(Connection_Handle(), SQL_ATTR_AUTOCOMMIT, &now, sizeof now, nullptr)) &&
         now == value;
}

bool End_Transaction(SQLSMALLINT how) {
  const Call_Stamp stamp(SQL_NULL_HSTMT, "Commit");
  return SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, Connection_Handle(), how));
}

// A statement of the batch's own, outside the statement pattern: it must
// leave the diagnostics of the failure being judged as they are.
bool Run_Quietly(const char* text) {
  SQLHSTMT statement = SQL_NULL_HSTMT;
  if (SQLAllocHandle(SQL_HANDLE_STMT, Connection_Handle(), &statement) == SQL_ERROR) return false;
  std::string copy(text);
  const Call_Stamp stamp(statement, "Commit");
  const SQLRETURN rc = SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(copy.data()), SQL_NTS);
  SQLFreeHandle(SQL_HANDLE_STMT, statement);
  return SQL_SUCCEEDED(rc);
}

// SQLite reports a refusal that ends the whole transaction (a trigger's
// RAISE(ROLLBACK), a constraint ON CONFLICT ROLLBACK) with the same codes as
// one that undoes the statement alone. The transaction itself tells: a
// savepoint taken at the batch's start is there as long as the transaction
// is. It costs no round trip on SQLite; it is taken again once asked about.
constexpr const char* kBatchSavepoint = "SAVEPOINT wendro_batch";
bool Sqlite_Transaction_Holds() {
  if (!Run_Quietly("RELEASE wendro_batch")) return false;
  Run_Quietly(kBatchSavepoint);
  return true;
}

// A transaction call that failed is named in the run log as a failed
// statement is, with the connection's diagnostic; a connection found gone
// by it is counted as a statement's loss is. On a connection found gone
// before, every call fails: that loss is named once, where it was found.
void Name_Failed_Call(const char* operation, const char* call) {
  if (Connection_Lost()) return;
  Read_Diagnostics(SQL_HANDLE_DBC, Connection_Handle());
  Log_Call_Error(operation, call);
}
constexpr const char* kRollback = "SQLEndTran SQL_ROLLBACK";
constexpr const char* kAutocommitOn = "SQLSetConnectAttr SQL_ATTR_AUTOCOMMIT SQL_AUTOCOMMIT_ON";

bool Connection_Gone(const Diagnostics& d, Server server) {
  if (Is_Connection_Lost(d)) return true;
  if (server == Server::Postgres) return d.native == 35;
  if (server == Server::Mariadb) return d.native == 2006 || d.native == 2013 || d.native == 2055;
  return false;
}

// What a failed statement left of the transaction: by the SQLSTATE's class
// first (08 the connection, 40 the transaction rolled back), then from the
// connection where it can tell, and lost where nothing tells. MariaDB undoes
// a refused statement alone (a key, a value, a trigger's signal), but a lock
// wait may roll back the whole transaction, depending on the server's
// setting, and reports only a general SQLSTATE. PostgreSQL aborts the
// transaction: psqlODBC's protocols either roll it all back, leave it
// aborted, or wrap every statement in a savepoint; the rule that is right
// for all three is to write the batch again.
Transaction After_Failure(const Diagnostics& d, Server server) {
  if (Connection_Gone(d, server)) return Transaction::Broken;
  if (std::strncmp(d.sql_state, "40", 2) == 0) return Transaction::Lost;
  switch (server) {
    case Server::Sqlite:
      if (Sqlite_Transaction_Holds()) return Transaction::Holding;
      g_state.ended_by_server = true;
      return Transaction::Lost;
    case Server::Mariadb:
      return d.native == 1205 ? Transaction::Lost : Transaction::Holding;
    case Server::Postgres:
    case Server::Other:
      return Transaction::Lost;
  }
  return Transaction::Lost;
}

}  // namespace

void Set_Rows(std::size_t rows) { g_state.rows_per_batch = rows == 0 ? 1 : rows; }
std::size_t Rows() { return g_state.rows_per_batch; }

Records::Records(Hooks hooks) : hooks_(std::move(hooks)) {
  if (g_state.rows_per_batch <= 1 || g_state.open || Connection_Handle() == SQL_NULL_HDBC) return;
  if (!Set_Autocommit(false)) return;
  batched_ = true;
  g_open_records = this;
  g_state.open = true;
  g_state.server = Connected_Server();
  g_state.transaction = Transaction::Holding;
  g_state.rows = 0;
}

Records::~Records() {
  if (g_open_records == this) g_open_records = nullptr;
  if (!batched_) return;
  if (!lines_.empty()) Commit();
  g_state.open = false;
  if (!Set_Autocommit(true)) Name_Failed_Call("SQL_Autocommit", kAutocommitOn);
}

void Records::Run(const Fields& fields) {
  if (!batched_) {
    hooks_.work(fields);
    return;
  }
  if (lines_.empty()) Start_Batch();
  const std::size_t first_outcome = account::Pending().size();
  hooks_.work(fields);
  Line line{fields, {}, {}, first_outcome};
  if (account::Pending().size() > first_outcome) {
    line.name = hooks_.name();
    if (hooks_.key) line.key = hooks_.key();
  }
  lines_.push_back(std::move(line));
  Finish_Line();
}

void Records::Commit_Lines_Done() {
  if (batched_ && !lines_.empty()) Commit();
}

void Records::Start_Batch() {
  if (g_state.server == Server::Sqlite) Run_Quietly(kBatchSavepoint);
  account::Begin_Batch();
  log::Hold_Lines();
  log::Hold_Names();
  tenant_at_start_ = Mark_Current_Tenant();
  if (hooks_.save) hooks_.save();
}

void Records::Finish_Line() {
  switch (g_state.transaction) {
    case Transaction::Lost: Redo(); return;
    case Transaction::Broken: Give_Up(); return;
    case Transaction::Holding: break;
  }
  if (g_state.rows >= g_state.rows_per_batch) Commit();
}

void Records::Commit() {
  if (g_state.transaction == Transaction::Holding) Send_Grouped_Rows();
  if (g_state.transaction == Transaction::Holding && End_Transaction(SQL_COMMIT)) {
    account::Batch_Committed();
    log::Write_Held_Lines();
    log::Write_Held_Names();
    Clear_Batch();
    Plan_Again();
    return;
  }
  if (g_state.transaction == Transaction::Lost) {
    Redo();
    return;
  }
  // Why the commit failed is the reason each record of the batch is named for.
  if (g_state.transaction == Transaction::Holding) Read_Diagnostics(SQL_HANDLE_DBC, Connection_Handle());
  Give_Up();
}

// PostgreSQL plans a kept statement once for all runs after its fifth,
// from the table's size then: at a phase's start the tables it writes and
// looks rows up in are nearly empty, and a plan that reads them whole would
// stay for the phase however they grow. The kept statements are prepared
// again after the phase's first, second, fourth, ... committed batch, each
// time planned on the tables as they are then. Statistics of their own
// (ANALYZE) would need the tables' ownership, which a migration login may
// lack.
void Records::Plan_Again() {
  ++commits_;
  if (g_state.server == Server::Postgres && (commits_ & (commits_ - 1)) == 0) Free_Prepared_Statements();
}

// The transaction no longer holds the batch's rows: every line of the batch
// is done again, as with one commit per row, and each outcome logged then.
void Records::Redo() {
  Drop_Grouped_Rows();
  const bool rolled_back = End_Transaction(SQL_ROLLBACK);
  log::Drop_Held_Lines();
  log::Write_Held_Lines();  // nothing left to write: the lines of the redo go out as they come
  log::Drop_Held_Names();
  log::Write_Held_Names();
  account::Batch_Undone();
  // Named once the batch's own lines and counts are gone, so that it stays.
  // A transaction the server rolled back already leaves the driver nothing
  // to roll back: its failure to do so is no fault.
  if (!rolled_back && !g_state.ended_by_server) Name_Failed_Call("SQL_Rollback", kRollback);
  g_state.ended_by_server = false;
  if (hooks_.rolled_back) hooks_.rolled_back();
  Return_To_Tenant(tenant_at_start_);
  if (hooks_.restore) hooks_.restore();
  std::vector<Line> lines;
  lines.swap(lines_);
  Clear_Batch();
  g_state.open = false;
  const bool one_by_one = Set_Autocommit(true);
  for (const Line& line : lines) {
    if (one_by_one) {
      hooks_.work(line.fields);
      continue;
    }
    // Autocommit stayed off: each line is a batch of its own, so that a
    // commit that fails names its records as a batch's does.
    Start_Batch();
    hooks_.work(line.fields);
    Line again{line.fields, {}, {}, 0};
    if (!account::Pending().empty()) {
      again.name = hooks_.name();
      if (hooks_.key) again.key = hooks_.key();
    }
    lines_.push_back(std::move(again));
    Commit();
  }
  g_state.open = one_by_one && Set_Autocommit(false);
  batched_ = g_state.open;
}

// Nothing of the batch arrived: the records its statements reported as
// written are named, in the run log and in the not-taken file with the
// failure that lost them, and counted as not taken.
void Records::Give_Up() {
  Drop_Grouped_Rows();
  const std::string reason = Failure_Reason();
  const bool rolled_back = End_Transaction(SQL_ROLLBACK);
  if (hooks_.rolled_back) hooks_.rolled_back();
  log::Write_Held_Lines();
  log::Write_Held_Names();
  if (!rolled_back) Name_Failed_Call("SQL_Rollback", kRollback);
  const std::string met_the_loss = account::Reopen_Lost_From();
  const std::vector<account::Pending_Outcome>& pending = account::Pending();
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const std::size_t end = i + 1 < lines_.size() ? lines_[i + 1].first_outcome : pending.size();
    for (std::size_t k = lines_[i].first_outcome; k < end; ++k) Name_Lost(lines_[i], pending[k], reason);
  }
  if (account::Run().lost_from.empty()) account::Lost_From(met_the_loss);
  account::Batch_Lost();
  Clear_Batch();
}

void Records::Name_Lost(const Line& line, const account::Pending_Outcome& outcome, const std::string& reason) {
  std::string tenant;
  if (account::Per_Tenant(outcome.table)) {
    const account::Tenant_Key& key = account::Tenants()[outcome.tenant];
    tenant = key.code + "/" + key.number;
    log::Log_Printf("%s Mandant %s : nicht übernommen.", line.name.c_str(), tenant.c_str());
  } else {
    log::Log_Printf("%s : nicht übernommen.", line.name.c_str());
  }
  Record_Not_Taken(outcome.table, tenant, line.key, reason);
}

void Records::Clear_Batch() {
  lines_.clear();
  g_state.rows = 0;
  g_state.transaction = Transaction::Holding;
}

bool Refused() { return g_state.open && g_state.transaction == Transaction::Lost; }

void Row_Written() {
  if (g_state.open) ++g_state.rows;
}

void Statement_Failed() {
  if (!g_state.open || g_state.transaction != Transaction::Holding) return;
  g_state.transaction = After_Failure(Last_Diagnostics(), g_state.server);
}

bool Grouping() { return g_state.open && g_state.transaction == Transaction::Holding; }

void Group_Failed() {
  if (!g_state.open || g_state.transaction != Transaction::Holding) return;
  g_state.transaction =
      Connection_Gone(Last_Diagnostics(), g_state.server) ? Transaction::Broken : Transaction::Lost;
}

void Settle_Open_Batch() {
  if (g_open_records != nullptr) g_open_records->Commit_Lines_Done();
  // A batch stopped at its first line has nothing to commit, but it has
  // begun to hold the run log's lines and the not-taken names: they go out
  // now, or the run would end with them held.
  log::Write_Held_Lines();
  log::Write_Held_Names();
}

void Reset_Batch_State() {
  g_state = State{};
  g_open_records = nullptr;
}

}  // namespace wendro::db::batch
