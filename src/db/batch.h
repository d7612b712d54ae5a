#pragma once
// The target's transaction while the imports write it. Committing every
// row on its own makes the server wait for its disk once per row; in
// batches, the target connection runs with autocommit off and commits after
// a number of rows, at the end of each import phase and so before the
// read-back check.
//
// The imports hand each transfer line to Records::Run, which does its work
// and keeps the line until the commit that holds its rows: a record has
// arrived only when that commit succeeded.
//   - A failed statement that the server undoes alone leaves the batch as
//     it is, as with one commit per row.
//   - A failed statement after which the transaction no longer holds the
//     batch's earlier rows (PostgreSQL, a deadlock, a refusal that rolls
//     the whole transaction back, or a failure after which the connection
//     cannot tell what it kept) makes the batch go
//     back: the transaction is rolled back, the account, the run log and the
//     import's own state return to the batch's start, and the batch's lines
//     are done again one by one, each committed on its own. Each record's
//     outcome is so logged once.
//   - A failed commit or a connection lost inside the batch: every record of
//     the batch that its statements reported as inserted or updated is named
//     in the run log and the not-taken file and counted as not taken.
// The not-taken file's lines are held and dropped with the run log's.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "db/tenant.h"
#include "log/account.h"

namespace wendro::db::batch {

// The rows a batch holds; 1 commits every row on its own. The session's
// settings give the number.
inline constexpr std::size_t kDefaultRows = 256;
std::size_t Rows();

// The largest batch size the setting takes.
inline constexpr std::size_t kLargestRows = 1000000;

using Fields = std::vector<std::string>;

// The batch's transaction on the session's connection: autocommit is off
// while it is open. Rows it holds uncommitted when it ends are rolled back,
// and the connection gets its autocommit back.
class Transaction {
 public:
  Transaction() = default;
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Autocommit off; false (and closed) when the driver does not switch.
  [[nodiscard]] bool Open();
  // Autocommit on again before the end; false when it stayed off. Closed
  // either way: the end no longer switches.
  [[nodiscard]] bool Close();
  bool Is_Open() const { return open_; }
  // A batch's rows are written from now on.
  void Work_Begun() { uncommitted_ = true; }
  [[nodiscard]] bool Commit();
  [[nodiscard]] bool Roll_Back();

 private:
  bool open_ = false;
  bool uncommitted_ = false;
};

// The records of one import phase, batched while it lives; its end commits
// the rest and gives the connection its autocommit back.
class Records {
 public:
  struct Hooks {
    // The work of one transfer line: every statement of its record.
    std::function<void(const Fields&)> work;
    // The name of the record just done, as its "nicht übernommen." line
    // begins ("Terminal T1", "Saldotab. S1 Pos. 2").
    std::function<std::string()> name;
    // The key values of the record just done, as the not-taken file names it.
    std::function<std::vector<std::string>()> key = {};
    // The import's own state that a line changes beside the target (a
    // search position): saved at a batch's start, put back before its lines
    // are done again.
    std::function<void()> save = {};
    std::function<void()> restore = {};
    // The batch's rows are rolled back, before they are done again or given
    // up: what the import learnt from them is no longer so.
    std::function<void()> rolled_back = {};
  };
  explicit Records(Hooks hooks);
  ~Records();
  Records(const Records&) = delete;
  Records& operator=(const Records&) = delete;

  void Run(const Fields& fields);
  // Commits the lines done so far, as the next line's start would once the
  // batch is full.
  void Commit_Lines_Done();

 private:
  struct Line {
    Fields fields;
    std::string name;
    std::vector<std::string> key;
    std::size_t first_outcome = 0;  // its outcomes in the account's pending list
  };
  void Start_Batch();
  void Finish_Line();
  void Commit();
  void Plan_Again();
  void Redo();
  void Give_Up();
  void Name_Lost(const Line& line, const log::account::Pending_Outcome& outcome, const std::string& reason);
  void Clear_Batch();

  Hooks hooks_;
  Transaction transaction_;
  std::size_t commits_ = 0;  // batches of the phase committed
  std::vector<Line> lines_;
  Tenant_Mark tenant_at_start_;
};

// Hooks of the statement pattern. Refused: the transaction has lost the
// batch's rows, so no statement is sent until the batch is done again.
bool Refused();
void Row_Written();
// Judges the failure whose diagnostics were read last.
void Statement_Failed();
// Whether a grouped insert may hold its rows now: the batch's transaction
// holds every row written so far.
bool Grouping();
// A statement of several rows failed (its diagnostics read last): the
// server does not tell which row it refused, so the transaction counts as
// lost, or broken when the connection is gone.
void Group_Failed();

// Ctrl-C between two records: the records of the batch under way are
// committed, or named as not taken when the commit fails, so that the
// account the run ends with tells what arrived.
void Settle_Open_Batch();

}  // namespace wendro::db::batch
