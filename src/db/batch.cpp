#include "db/batch.h"

#include <cstring>
#include <string>

#include "db/connection.h"
#include "db/not_taken.h"
#include "db/reports.h"
#include "db/session.h"
#include "db/statement.h"
#include "log/account.h"
#include "log/not_taken_file.h"
#include "log/run_log.h"

namespace wendro::db {
namespace batch {
namespace {

namespace account = log::account;

// What became of the transaction of the batch under way.
enum class Transaction_State {
  Holding,  // it holds every row the batch wrote
  Lost,     // rolled back, or aborted: the batch's rows must be written again
  Broken,   // the connection is gone: nothing of the batch will arrive
};

}  // namespace
}  // namespace batch

// The batching of the session's connection.
struct Batch_State {
  std::size_t rows_per_batch = batch::kDefaultRows;
  bool open = false;  // autocommit is off, a phase's records are batched
  Server server = Server::Other;
  batch::Transaction_State transaction = batch::Transaction_State::Holding;
  std::size_t rows = 0;  // written since the last commit
  bool ended_by_server = false;  // the lost transaction was rolled back by the server itself
  batch::Records* open_records = nullptr;  // the phase whose records are batched now
};
Batch_State* New_Batch_State(const Session_Settings& settings) {
  Batch_State* state = new Batch_State();
  state->rows_per_batch = settings.batch_rows == 0 ? 1 : settings.batch_rows;
  return state;
}
void Session_Part_Deleter::operator()(Batch_State* part) const { delete part; }

namespace batch {
namespace {

Batch_State& B() { return Session::In_Use().Batch(); }
Run_Reports& Reports() { return Session::In_Use().Reports(); }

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
Transaction_State After_Failure(const Diagnostics& d, Server server) {
  if (Connection_Gone(d, server)) return Transaction_State::Broken;
  if (std::strncmp(d.sql_state, "40", 2) == 0) return Transaction_State::Lost;
  switch (server) {
    case Server::Sqlite:
      if (Sqlite_Transaction_Holds()) return Transaction_State::Holding;
      B().ended_by_server = true;
      return Transaction_State::Lost;
    case Server::Mariadb:
      return d.native == 1205 ? Transaction_State::Lost : Transaction_State::Holding;
    case Server::Postgres:
    case Server::Other:
      return Transaction_State::Lost;
  }
  return Transaction_State::Lost;
}

}  // namespace

Transaction::~Transaction() {
  if (!open_) return;
  // Only a batch that ends without its commit holds rows here: they go.
  if (uncommitted_) static_cast<void>(End_Transaction(SQL_ROLLBACK));
  if (!Set_Autocommit(true)) Name_Failed_Call("SQL_Autocommit", kAutocommitOn);
}

bool Transaction::Open() {
  open_ = Set_Autocommit(false);
  return open_;
}

bool Transaction::Close() {
  open_ = false;
  return Set_Autocommit(true);
}

bool Transaction::Commit() {
  if (!End_Transaction(SQL_COMMIT)) return false;
  uncommitted_ = false;
  return true;
}

bool Transaction::Roll_Back() {
  uncommitted_ = false;
  return End_Transaction(SQL_ROLLBACK);
}

std::size_t Rows() { return B().rows_per_batch; }

Records::Records(Hooks hooks) : hooks_(std::move(hooks)) {
  if (B().rows_per_batch <= 1 || B().open || Connection_Handle() == SQL_NULL_HDBC) return;
  if (!transaction_.Open()) return;
  B().open_records = this;
  B().open = true;
  B().server = Connected_Server();
  B().transaction = Transaction_State::Holding;
  B().rows = 0;
}

// The phase's kept statements go with it: no later phase runs their texts,
// and a driver holds memory for every marker of a kept statement and its
// binding (MariaDB's some 4 KiB), which would add up over the phases and
// stay through the read-back.
Records::~Records() {
  if (B().open_records == this) B().open_records = nullptr;
  if (transaction_.Is_Open()) {
    if (!lines_.empty()) Commit();
    B().open = false;
    // The transaction ends after this, and gives the connection its
    // autocommit back.
  }
  Free_Prepared_Statements();
}

void Records::Run(const Fields& fields) {
  if (!transaction_.Is_Open()) {
    hooks_.work(fields);
    return;
  }
  if (lines_.empty()) Start_Batch();
  const std::size_t first_outcome = Reports().Pending().size();
  hooks_.work(fields);
  Line line{fields, {}, {}, first_outcome};
  if (Reports().Pending().size() > first_outcome) {
    line.name = hooks_.name();
    if (hooks_.key) line.key = hooks_.key();
  }
  lines_.push_back(std::move(line));
  Finish_Line();
}

void Records::Commit_Lines_Done() {
  if (transaction_.Is_Open() && !lines_.empty()) Commit();
}

void Records::Start_Batch() {
  transaction_.Work_Begun();
  if (B().server == Server::Sqlite) Run_Quietly(kBatchSavepoint);
  Reports().Batch_Begun();
  log::Hold_Lines();
  log::Hold_Names();
  tenant_at_start_ = Mark_Current_Tenant();
  if (hooks_.save) hooks_.save();
}

void Records::Finish_Line() {
  switch (B().transaction) {
    case Transaction_State::Lost: Redo(); return;
    case Transaction_State::Broken: Give_Up(); return;
    case Transaction_State::Holding: break;
  }
  if (B().rows >= B().rows_per_batch) Commit();
}

void Records::Commit() {
  if (B().transaction == Transaction_State::Holding) Send_Grouped_Rows();
  if (B().transaction == Transaction_State::Holding && transaction_.Commit()) {
    Reports().Batch_Committed();
    log::Write_Held_Lines();
    log::Write_Held_Names();
    Clear_Batch();
    Plan_Again();
    return;
  }
  if (B().transaction == Transaction_State::Lost) {
    Redo();
    return;
  }
  // Why the commit failed is the reason each record of the batch is named for.
  if (B().transaction == Transaction_State::Holding) Read_Diagnostics(SQL_HANDLE_DBC, Connection_Handle());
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
  if (B().server == Server::Postgres && (commits_ & (commits_ - 1)) == 0) Free_Prepared_Statements();
}

// The transaction no longer holds the batch's rows: every line of the batch
// is done again, as with one commit per row, and each outcome logged then.
void Records::Redo() {
  Drop_Grouped_Rows();
  const bool rolled_back = transaction_.Roll_Back();
  log::Drop_Held_Lines();
  log::Write_Held_Lines();  // nothing left to write: the lines of the redo go out as they come
  log::Drop_Held_Names();
  log::Write_Held_Names();
  Reports().Batch_Undone();
  // Named once the batch's own lines and counts are gone, so that it stays.
  // A transaction the server rolled back already leaves the driver nothing
  // to roll back: its failure to do so is no fault.
  if (!rolled_back && !B().ended_by_server) Name_Failed_Call("SQL_Rollback", kRollback);
  B().ended_by_server = false;
  if (hooks_.rolled_back) hooks_.rolled_back();
  Return_To_Tenant(tenant_at_start_);
  if (hooks_.restore) hooks_.restore();
  std::vector<Line> lines;
  lines.swap(lines_);
  Clear_Batch();
  B().open = false;
  const bool one_by_one = transaction_.Close();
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
    if (!Reports().Pending().empty()) {
      again.name = hooks_.name();
      if (hooks_.key) again.key = hooks_.key();
    }
    lines_.push_back(std::move(again));
    Commit();
  }
  B().open = one_by_one && transaction_.Open();
}

// Nothing of the batch arrived: the records its statements reported as
// written are named, in the run log and in the not-taken file with the
// failure that lost them, and counted as not taken.
void Records::Give_Up() {
  Drop_Grouped_Rows();
  const std::string reason = Failure_Reason();
  const bool rolled_back = transaction_.Roll_Back();
  if (hooks_.rolled_back) hooks_.rolled_back();
  log::Write_Held_Lines();
  log::Write_Held_Names();
  if (!rolled_back) Name_Failed_Call("SQL_Rollback", kRollback);
  const std::string met_the_loss = Reports().Reopen_Lost_From();
  const std::vector<account::Pending_Outcome>& pending = Reports().Pending();
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const std::size_t end = i + 1 < lines_.size() ? lines_[i + 1].first_outcome : pending.size();
    for (std::size_t k = lines_[i].first_outcome; k < end; ++k) Name_Lost(lines_[i], pending[k], reason);
  }
  Reports().Lost_From(met_the_loss);
  Reports().Batch_Lost();
  Clear_Batch();
}

void Records::Name_Lost(const Line& line, const account::Pending_Outcome& outcome, const std::string& reason) {
  std::string tenant;
  if (account::Per_Tenant(outcome.table)) {
    const account::Tenant_Key& key = Reports().Tenant(outcome.tenant);
    tenant = key.code + "/" + key.number;
    log::Log_Printf("%s Mandant %s : nicht übernommen.", line.name.c_str(), tenant.c_str());
  } else {
    log::Log_Printf("%s : nicht übernommen.", line.name.c_str());
  }
  Record_Not_Taken(outcome.table, tenant, line.key, reason);
}

void Records::Clear_Batch() {
  lines_.clear();
  B().rows = 0;
  B().transaction = Transaction_State::Holding;
}

bool Refused() { return B().open && B().transaction == Transaction_State::Lost; }

void Row_Written() {
  if (B().open) ++B().rows;
}

void Statement_Failed() {
  if (!B().open || B().transaction != Transaction_State::Holding) return;
  B().transaction = After_Failure(Last_Diagnostics(), B().server);
}

bool Grouping() { return B().open && B().transaction == Transaction_State::Holding; }

void Group_Failed() {
  if (!B().open || B().transaction != Transaction_State::Holding) return;
  if (Connection_Gone(Last_Diagnostics(), B().server)) {
    B().transaction = Transaction_State::Broken;
    return;
  }
  // A refused row that ended SQLite's whole transaction (a trigger's
  // RAISE(ROLLBACK)) leaves nothing to roll back, as with a row on its own.
  if (B().server == Server::Sqlite && !Sqlite_Transaction_Holds()) B().ended_by_server = true;
  B().transaction = Transaction_State::Lost;
}

void Settle_Open_Batch() {
  if (Session::Any_In_Use() && B().open_records != nullptr) B().open_records->Commit_Lines_Done();
  // A batch stopped at its first line has nothing to commit, but it has
  // begun to hold the run log's lines and the not-taken names: they go out
  // now, or the run would end with them held.
  log::Write_Held_Lines();
  log::Write_Held_Names();
}

}  // namespace batch
}  // namespace wendro::db
