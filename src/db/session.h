#pragma once
// One connection of the run and everything that lives with it: the ODBC
// environment and connection handles, the statements kept prepared on it,
// the grouped rows not yet sent, the open batch's transaction, the tenants
// of the import phase, what the catalog told of the target's tables, and
// what the last statement and connect left for the caller to read
// (diagnostics, cursor status, statement text, cut values).
//
// The run holds a session for the source while it exports and one for the
// target while it imports; each releases its handles, statements and batch,
// in that order, when it ends. The statement operations of the migrations
// name no session: they work on the session in use, which is the one made
// last of those alive (the one made before it is in use again once it
// ends). Only the run's thread works on a session.

#include <cstddef>
#include <memory>

namespace wendro::db {

class Run_Reports;

// What the run settles once from its settings for every connection it makes.
struct Session_Settings {
  unsigned long timeout_seconds = 0;  // a login's and each statement's limit (0: none)
  std::size_t batch_rows = 1;         // target rows per commit (1: each row on its own)
  bool debug = false;                 // a failed connect also shows the driver's message
  // Whoever keeps the run's account, told what the session's statements and
  // batches come to (reports.h); none: nobody keeps one. Outlives the session.
  Run_Reports* reports = nullptr;

  // The settings a run starts from before it reads its own.
  static Session_Settings Defaults();
};

// The parts of a session, each kept by the file that works on it.
struct Connection_State;
struct Statement_State;
struct Tenant_State;
struct Batch_State;
struct Target_Table_State;
struct Session_Part_Deleter {
  void operator()(Connection_State* part) const;
  void operator()(Statement_State* part) const;
  void operator()(Tenant_State* part) const;
  void operator()(Batch_State* part) const;
  void operator()(Target_Table_State* part) const;
};
Connection_State* New_Connection_State(const Session_Settings& settings);
Statement_State* New_Statement_State();
Tenant_State* New_Tenant_State();
Batch_State* New_Batch_State(const Session_Settings& settings);
Target_Table_State* New_Target_Table_State();

class Session {
 public:
  explicit Session(const Session_Settings& settings = Session_Settings::Defaults());
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The session the statement operations work on; there is one while any
  // operation runs.
  static Session& In_Use() { return *in_use_; }
  static bool Any_In_Use() { return in_use_ != nullptr; }

  Connection_State& Connection() { return *connection_; }
  Statement_State& Statements() { return *statements_; }
  Tenant_State& Tenants() { return *tenants_; }
  Batch_State& Batch() { return *batch_; }
  Target_Table_State& Target_Tables() { return *target_tables_; }
  Run_Reports& Reports() { return reports_; }

 private:
  template <typename Part>
  using Owned = std::unique_ptr<Part, Session_Part_Deleter>;

  // Read by every statement operation of the run's thread.
  static inline Session* in_use_ = nullptr;

  Session* previous_;
  Run_Reports& reports_;
  // Released in the reverse order: the batch, the tenants' cursor, the
  // kept statements, then the connection they belong to.
  Owned<Connection_State> connection_;
  Owned<Statement_State> statements_;
  Owned<Tenant_State> tenants_;
  Owned<Batch_State> batch_;
  Owned<Target_Table_State> target_tables_;
};

}  // namespace wendro::db
