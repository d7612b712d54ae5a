#include "db/batch.h"

#include <cstring>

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
};
State g_state;
Records* g_open_records = nullptr;  // the phase whose records are batched now

bool Set_Autocommit(bool on) {
  const SQLULEN value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
  return SQL_SUCCEEDED(SQLSetConnectAttr(Connection_Handle(), SQL_ATTR_AUTOCOMMIT,
                                         reinterpret_cast<SQLPOINTER>(value), SQL_IS_UINTEGER));
}

bool End_Transaction(SQLSMALLINT how) {
  return SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, Connection_Handle(), how));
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

// Whether the server has undone the failed statement alone and kept the
// rest of the transaction. SQLite does for errors of the statement itself
// (a constraint, a type or size refused, an unknown table); a full disk, a
// lock or an I/O error may take the transaction with it. MariaDB does but
// for a deadlock or a lock wait, which roll back more. PostgreSQL aborts the
// transaction: psqlODBC's protocols either roll it all back, leave it
// aborted, or wrap every statement in a savepoint; the rule that is right
// for all three is to write the batch again.
bool Statement_Undone_Alone(const Diagnostics& d, Server server) {
  switch (server) {
    case Server::Sqlite:
      return d.native == 1 || d.native == 18 || d.native == 19 || d.native == 20 || d.native == 25;
    case Server::Mariadb:
      return d.native != 1213 && d.native != 1205;
    case Server::Postgres:
    case Server::Other:
      return false;
  }
  return false;
}

}  // namespace

void Set_Rows(std::size_t rows) { g_state.rows_per_batch = rows == 0 ? 1 : rows; }
std::size_t Rows() { return g_state.rows_per_batch; }

bool Parse_Rows(const std::string& text, std::size_t& rows) {
  if (text.empty()) return true;
  constexpr std::size_t kLargest = 1000000;
  std::size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::size_t>(c - '0');
    if (value > kLargest) return false;
  }
  if (value == 0) return false;
  rows = value;
  return true;
}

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
  account::Begin_Batch();
  log::Hold_Lines();
  log::Hold_Names();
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
  if (g_state.transaction == Transaction::Holding && End_Transaction(SQL_COMMIT)) {
    account::Batch_Committed();
    log::Write_Held_Lines();
    log::Write_Held_Names();
    Clear_Batch();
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

// The transaction no longer holds the batch's rows: every line of the batch
// is done again, as with one commit per row, and each outcome logged then.
void Records::Redo() {
  const bool rolled_back = End_Transaction(SQL_ROLLBACK);
  log::Drop_Held_Lines();
  log::Write_Held_Lines();  // nothing left to write: the lines of the redo go out as they come
  log::Drop_Held_Names();
  log::Write_Held_Names();
  account::Batch_Undone();
  // Named once the batch's own lines and counts are gone, so that it stays.
  if (!rolled_back) Name_Failed_Call("SQL_Rollback", kRollback);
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
  const std::string reason = Failure_Reason();
  const bool rolled_back = End_Transaction(SQL_ROLLBACK);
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
  const Diagnostics& d = Last_Diagnostics();
  if (Connection_Gone(d, g_state.server)) {
    g_state.transaction = Transaction::Broken;
  } else if (!Statement_Undone_Alone(d, g_state.server)) {
    g_state.transaction = Transaction::Lost;
  }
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
