// Records committed in batches on each target, over a statement that fails
// inside a batch and over a commit that fails.
#include "db/batch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/statement.h"
#include "db/not_taken.h"
#include "log/account.h"
#include "log/interrupt.h"
#include "log/not_taken_file.h"
#include "log/run_log.h"
#include "support/pg_cluster.h"
#include "support/test_env.h"

namespace wendro::db {
namespace {

namespace account = log::account;

// A record per line: a terminal of the line's one field, inserted on its
// own; one that the target refuses is named as the terminal import does.
batch::Records::Hooks Terminal_Hooks(std::string& current) {
  return {
      .work =
          [&current](const batch::Fields& fields) {
            current = fields[0];
            account::Line_Read(account::Target::Zcs1140Trm);
            const int status =
                Execute("SQL_Insert_Trm", "INSERT INTO Zcsystem.Zcs1140Trm (TrmNam, TrmTxt) VALUES (?, 'neu')",
                        Params{Text_Param(current)});
            if (status != 0) {
              log::Log_Printf("Terminal %s : nicht übernommen.", current.c_str());
              Record_Not_Taken(account::Target::Zcs1140Trm, "", std::vector<std::string>{current}, Failure_Reason());
            }
            account::Imported(account::Target::Zcs1140Trm,
                              status == 0 ? account::Outcome::Inserted : account::Outcome::Not_Taken);
          },
      .name = [&current] { return "Terminal " + current; },
      .key = [&current] { return std::vector<std::string>{current}; },
  };
}

void Import_Terminals(const std::vector<std::string>& names) {
  std::string current;
  batch::Records records(Terminal_Hooks(current));
  for (const std::string& name : names) records.Run({name});
}

// The run-log lines that name a record, and the failed statements.
std::vector<std::string> Reported(const std::string& log) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = log.find('\n', at);
    const std::string line = log.substr(at, end - at);
    if (line.rfind("Terminal ", 0) == 0) lines.push_back(line);
    if (line.rfind("     SQL_Insert_Trm, ERROR: ", 0) == 0) lines.push_back("failed");
    at = end + 1;
  }
  return lines;
}

// The not-taken file's lines after its header, each cut after the reason's
// first word.
std::vector<std::string> Names(const test::Tool_Root& root) {
  const std::string file = test::Read_File(root.Root() + "/Quorvalis_php/log/WendroRun#NichtUebernommen.txt");
  std::vector<std::string> lines;
  for (std::size_t at = file.find('\n') + 1; at < file.size();) {
    const std::size_t end = file.find('\n', at);
    const std::string line = file.substr(at, end - at);
    const std::size_t reason = line.rfind('\t');
    lines.push_back(line.substr(0, line.find(' ', reason)));
    at = end + 1;
  }
  return lines;
}

class BatchTest : public test::Target_Test {
 protected:
  void SetUp() override {
    test::Target_Test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    static_cast<void>(Disconnect_Odbc());
    session_->Exec("INSERT INTO Zcs1140Trm (TrmNam, TrmTxt) VALUES ('T3', 'alt')");
    log::Start_Not_Taken_File();
  }
  void TearDown() override {
    log::Close_Not_Taken_File();
    test::Target_Test::TearDown();
  }
  const account::Tenant_Counts& Terminals() { return account::Of(account::Target::Zcs1140Trm).tenants.at(0); }

  test::Tool_Root root_;
  test::Scoped_Cwd cwd_{root_.Work()};
};

// A duplicate key in the middle of a batch of four: with every connection
// the tool may hold (on PostgreSQL the tool's own, without savepoints, and
// the data source's protocols that keep the transaction, roll it all back
// or leave it aborted), the five other terminals arrive and the refused one
// is reported once, as with one commit per row.
TEST_P(BatchTest, FailedStatementInsideABatchFailsAlone) {
  struct Connection {
    std::string dsn;
    bool rollback_off;
  };
  std::vector<Connection> connections = {{GetParam().target_dsn, true}};
  std::string sections;
  if (GetParam().postgres) {
    for (const char* protocol : {"7.4-0", "7.4-1", "7.4-2"}) {
      const std::string dsn = std::string("WBATCHPROTO") + protocol[4];
      sections += test::Pg_Target_Dsn_Section(dsn, std::string("Protocol=") + protocol + "\n");
      connections.push_back({dsn, false});
    }
  }
  const test::Scoped_Odbc_Ini ini(sections);
  for (const Connection& connection : connections) {
    SCOPED_TRACE(connection.dsn + (connection.rollback_off ? " (the tool's own connection)" : ""));
    session_->Exec("DELETE FROM Zcs1140Trm WHERE TrmNam <> 'T3'");
    test::New_Tool_Account();
    std::remove(root_.Run_Log_Path().c_str());
    log::Start_Not_Taken_File();
    test::New_Tool_Session(test::Batched(4));
    Set_Statement_Rollback_Off(connection.rollback_off);
    ASSERT_EQ(test::Connect_Tool(connection.dsn), 0);
    Import_Terminals({"T1", "T2", "T3", "T4", "T5", "T6"});
    static_cast<void>(Disconnect_Odbc());
    EXPECT_EQ(session_->Query_Lines("SELECT TrmNam, TrmTxt FROM Zcs1140Trm ORDER BY TrmNam"),
              (std::vector<std::string>{"T1|neu", "T2|neu", "T3|alt", "T4|neu", "T5|neu", "T6|neu"}));
    EXPECT_EQ(Reported(root_.Run_Log()), (std::vector<std::string>{"failed", "Terminal T3 : nicht übernommen."}));
    EXPECT_EQ(Names(root_), (std::vector<std::string>{"Zcs1140Trm\t-\tT3\t\t\tSQL-Fehler"}));
    EXPECT_EQ(Terminals().inserted, 5);
    EXPECT_EQ(Terminals().not_taken, 1);
  }
}

// Ctrl-C at the first line of a batch, before any statement of it: the
// batch has no line to commit, and the run-log lines it began to hold are
// written before the run ends, the interruption's own line among them.
const test::Tool_Root* g_interrupted_root = nullptr;
std::string g_log_at_interrupt;

void Finish_Interrupted() {
  batch::Settle_Open_Batch();
  log::Log_Printf("%s", "Lauf mit Strg+C abgebrochen.");
  g_log_at_interrupt = g_interrupted_root->Run_Log();
}

TEST_P(BatchTest, CtrlCAtABatchsFirstLineWritesWhatItHeld) {
  test::New_Tool_Session(test::Batched(2));
  ASSERT_EQ(test::Connect_Tool(GetParam().target_dsn), 0);
  g_interrupted_root = &root_;
  log::Catch_Interrupt(Finish_Interrupted);
  std::string current;
  batch::Records::Hooks hooks = Terminal_Hooks(current);
  hooks.work = [work = hooks.work](const batch::Fields& fields) {
    if (fields[0] == "T4") std::raise(SIGINT);
    work(fields);
  };
  {
    batch::Records records(hooks);
    for (const char* name : {"T1", "T2", "T4"}) records.Run({name});
  }
  std::signal(SIGINT, SIG_DFL);
  static_cast<void>(Disconnect_Odbc());
  EXPECT_NE(g_log_at_interrupt.find("Lauf mit Strg+C abgebrochen.\n"), std::string::npos) << g_log_at_interrupt;
}

INSTANTIATE_TEST_SUITE_P(Drivers, BatchTest, testing::ValuesIn(test::Statement_Backends()), test::Backend_Name);

// SQLite refuses T3 in three ways with one and the same code: undoing the
// statement alone, or rolling back the whole transaction (a trigger's
// RAISE(ROLLBACK), a key declared ON CONFLICT ROLLBACK). Whichever it was,
// each record's outcome, its lines and its name are those of one commit per
// row: the batch learns from the connection what the transaction kept.
using SqliteBatchTest = BatchTest;
TEST_P(SqliteBatchTest, RefusalThatRollsBackTheTransactionIsDoneAgainRecordByRecord) {
  struct Refusal {
    const char* what;
    std::vector<std::string> schema;
  };
  const Refusal refusals[] = {
      {"trigger RAISE(ABORT)",
       {"CREATE TRIGGER refuse_t3 BEFORE INSERT ON Zcs1140Trm WHEN NEW.TrmNam = 'T3' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END"}},
      {"trigger RAISE(ROLLBACK)",
       {"CREATE TRIGGER refuse_t3 BEFORE INSERT ON Zcs1140Trm WHEN NEW.TrmNam = 'T3' "
        "BEGIN SELECT RAISE(ROLLBACK, 'refused'); END"}},
      {"key ON CONFLICT ROLLBACK",
       {"DROP TABLE Zcs1140Trm",
        "CREATE TABLE Zcs1140Trm (TrmNam VARCHAR(10) NOT NULL, TrmTxt VARCHAR(50), "
        "UNIQUE (TrmNam) ON CONFLICT ROLLBACK)",
        "INSERT INTO Zcs1140Trm (TrmNam, TrmTxt) VALUES ('T3', 'alt')"}},
  };
  for (const Refusal& refusal : refusals) {
    for (const std::size_t rows : {std::size_t{1}, std::size_t{4}}) {
      SCOPED_TRACE(std::string(refusal.what) + ", batches of " + std::to_string(rows));
      session_->Exec("DROP TRIGGER IF EXISTS refuse_t3");
      for (const std::string& statement : refusal.schema) session_->Exec(statement);
      session_->Exec("DELETE FROM Zcs1140Trm WHERE TrmNam <> 'T3'");
      test::New_Tool_Account();
      std::remove(root_.Run_Log_Path().c_str());
      log::Start_Not_Taken_File();
      test::New_Tool_Session(test::Batched(rows));
      ASSERT_EQ(test::Connect_Tool(GetParam().target_dsn), 0);
      Import_Terminals({"T1", "T2", "T3", "T4", "T5", "T6", "T7"});
      static_cast<void>(Disconnect_Odbc());
      EXPECT_EQ(session_->Query_Lines("SELECT TrmNam, TrmTxt FROM Zcs1140Trm ORDER BY TrmNam"),
                (std::vector<std::string>{"T1|neu", "T2|neu", "T3|alt", "T4|neu", "T5|neu", "T6|neu", "T7|neu"}));
      EXPECT_EQ(Reported(root_.Run_Log()), (std::vector<std::string>{"failed", "Terminal T3 : nicht übernommen."}));
      EXPECT_EQ(Names(root_), (std::vector<std::string>{"Zcs1140Trm\t-\tT3\t\t\tSQL-Fehler"}));
      EXPECT_EQ(Terminals().inserted, 6);
      EXPECT_EQ(Terminals().not_taken, 1);
      EXPECT_EQ(account::Run().lost_from, "");
    }
  }
}

// Rows held for a grouped insert reach SQLite as a one-row insert writes
// them: the same stored text or NULL, and in an INTEGER column the same
// type that the column's affinity gives a bound text. A table of awkward
// values goes in grouped and row by row, and both are read
// back by quote() and typeof(); with a rollback journal and with a
// write-ahead log, where the groups go as one JSON text.
TEST_P(SqliteBatchTest, GroupedRowsStoreWhatRowsOfTheirOwnStore) {
  session_->Exec("CREATE TABLE Awkward (AwkNam VARCHAR(10) UNIQUE, AwkTxt VARCHAR(40), AwkNum INTEGER)");
  constexpr const char* kInsert = "INSERT INTO Zcsystem.Awkward (AwkNam, AwkTxt, AwkNum) VALUES (?, ?, ?)";
  struct Value {
    std::string text;
    bool null;
  };
  const std::vector<Value> values = {
      {"\xE4\xF6\xFC\xDF\xC4\x80\x9F\xFF", false},  // code-page umlauts, not UTF-8
      {"say \"hi\" and 'bye'", false},
      {"C:\\dir\\n\\u0041", false},
      {"\x01\x1F\t\n\r\x7F", false},
      {"", false},
      {"", true},
      {"  ", false},
      {"tail  ", false},
      {"007", false},
      {"12 ", false},
      {" 12", false},
      {"-0", false},
      {"+5", false},
      {"3.50", false},
      {"1e3", false},
      {"0x10", false},
      {"9223372036854775808", false},
      {"[1, \"x\"]", false},
  };
  const std::string with_nul("a\0b", 3);
  std::vector<std::string> refused;
  const auto import = [&](std::size_t batch_rows, const std::string& prefix, const std::vector<std::vector<Value>>& phases) {
    test::New_Tool_Session(test::Batched(batch_rows));
    ASSERT_EQ(test::Connect_Tool(GetParam().target_dsn), 0);
    std::string current;
    for (std::size_t p = 0; p < phases.size(); ++p) {
      batch::Records records({.work =
                                  [&](const batch::Fields& fields) {
                                    current = fields[0];
                                    const Value& v = phases[p][std::stoul(fields[1])];
                                    const Param param = v.null ? Text_Or_Null_Param("") : Text_Param(v.text);
                                    const Params params{Text_Param(current), param, param};
                                    if (Execute("SQL_Insert_Awkward", kInsert, params, {.grouped = true}) != 0) {
                                      refused.push_back(current);
                                    }
                                  },
                              .name = [&current] { return "Awkward " + current; }});
      for (std::size_t n = 0; n < phases[p].size(); ++n) {
        records.Run({prefix + std::to_string(p) + "-" + std::to_string(n), std::to_string(n)});
      }
    }
    static_cast<void>(Disconnect_Odbc());
  };
  // 300 rows: full groups and one cut short by the phase's end; then 40
  // and a NUL, in groups of markers however many rows they would take.
  const auto cycle = [&values](std::size_t rows) {
    std::vector<Value> cycled;
    for (std::size_t k = 0; k < rows; ++k) cycled.push_back(values[k % values.size()]);
    return cycled;
  };
  const std::vector<Value> many = cycle(300);
  std::vector<Value> nul = cycle(40);
  nul.push_back({with_nul, false});
  const std::vector<std::vector<Value>> phases = {many, nul};
  for (const char* mode : {"delete", "wal"}) {
    SCOPED_TRACE(std::string("journal mode ") + mode);
    session_->Exec("DELETE FROM Awkward");
    EXPECT_EQ(session_->Query_Lines(std::string("PRAGMA journal_mode = ") + mode), std::vector<std::string>{mode});
    import(1, "o", phases);
    import(1000, "g", phases);
    EXPECT_EQ(refused, std::vector<std::string>{});
    const auto stored = [&](const char* prefix) {
      return session_->Query_Lines(std::string("SELECT substr(AwkNam, 2), quote(AwkTxt), typeof(AwkTxt), quote(AwkNum), "
                                               "typeof(AwkNum) FROM Awkward WHERE AwkNam LIKE '") +
                                   prefix + "%' ORDER BY rowid");
    };
    const std::vector<std::string> one_by_one = stored("o");
    EXPECT_EQ(one_by_one.size(), many.size() + nul.size());
    EXPECT_EQ(stored("g"), one_by_one);
    // Both as the values were given: the umlauts as the bytes they are, digits
    // in the INTEGER column as integers, an empty text apart from NULL.
    EXPECT_EQ(session_->Query_Lines("SELECT hex(AwkTxt), hex(AwkNum), typeof(AwkNum) FROM Awkward "
                                    "WHERE AwkNam IN ('o0-0', 'g0-0')"),
              (std::vector<std::string>{"E4F6FCDFC4809FFF|E4F6FCDFC4809FFF|text",
                                        "E4F6FCDFC4809FFF|E4F6FCDFC4809FFF|text"}));
    EXPECT_EQ(session_->Query_Lines("SELECT quote(AwkTxt), quote(AwkNum) FROM Awkward WHERE AwkNam IN "
                                    "('o0-4', 'g0-4', 'o0-5', 'g0-5', 'o0-8', 'g0-8') ORDER BY AwkNam"),
              (std::vector<std::string>{"''|''", "NULL|NULL", "'007'|7", "''|''", "NULL|NULL", "'007'|7"}));
    // A group the target refuses (a name taken) is done again row by row:
    // the other rows arrive, the refused one alone fails.
    session_->Exec("INSERT INTO Awkward (AwkNam) VALUES ('r0-2')");
    import(1000, "r", {std::vector<Value>(values.begin(), values.begin() + 4)});
    EXPECT_EQ(refused, std::vector<std::string>{"r0-2"});
    EXPECT_EQ(session_->Query_Lines("SELECT AwkNam, AwkTxt IS NULL FROM Awkward WHERE AwkNam LIKE 'r%' ORDER BY AwkNam"),
              (std::vector<std::string>{"r0-0|0", "r0-1|0", "r0-2|1", "r0-3|0"}));
    refused.clear();
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, SqliteBatchTest, testing::Values(test::Backend{"SQLite", "WSRC", "WTGT"}),
                         test::Backend_Name);

// A constraint checked at the commit refuses T3: the batch of two that holds
// it did not arrive, so both of its records are named and counted as not
// taken, while the batches before and after arrive whole.
using PostgresBatchTest = BatchTest;
TEST_P(PostgresBatchTest, FailedCommitNamesEveryRecordOfTheBatch) {
  session_->Exec("DELETE FROM Zcs1140Trm");
  session_->Exec("CREATE FUNCTION zcsystem.refuse_t3() RETURNS trigger LANGUAGE plpgsql AS "
                 "$$ BEGIN IF NEW.TrmNam = 'T3' THEN RAISE EXCEPTION 'refused at commit'; END IF; RETURN NULL; END $$");
  session_->Exec("CREATE CONSTRAINT TRIGGER refuse_t3 AFTER INSERT ON Zcs1140Trm DEFERRABLE INITIALLY DEFERRED "
                 "FOR EACH ROW EXECUTE FUNCTION zcsystem.refuse_t3()");
  test::New_Tool_Session(test::Batched(2));
  Set_Statement_Rollback_Off(true);
  ASSERT_EQ(test::Connect_Tool(GetParam().target_dsn), 0);
  account::Keep_Journal(true);
  Import_Terminals({"T1", "T2", "T3", "T4", "T5", "T6"});
  static_cast<void>(Disconnect_Odbc());
  EXPECT_EQ(session_->Query_Lines("SELECT TrmNam FROM Zcs1140Trm ORDER BY TrmNam"),
            (std::vector<std::string>{"T1", "T2", "T5", "T6"}));
  EXPECT_EQ(Reported(root_.Run_Log()),
            (std::vector<std::string>{"Terminal T3 : nicht übernommen.", "Terminal T4 : nicht übernommen."}));
  EXPECT_EQ(Names(root_),
            (std::vector<std::string>{"Zcs1140Trm\t-\tT3\t\t\tSQL-Fehler", "Zcs1140Trm\t-\tT4\t\t\tSQL-Fehler"}));
  EXPECT_EQ(account::Run().lost_from, "");
  EXPECT_EQ(Terminals().inserted, 4);
  EXPECT_EQ(Terminals().not_taken, 2);
  // The read-back looks only for the rows that arrived.
  EXPECT_EQ(account::Journal_Size(), 4);
}

// The tool's connection ends while a batch holds T5 and T6 meets the loss:
// both are named with the loss as their reason, and the account says the
// loss began at T5, the batch's first record, not at the one that met it.
TEST_P(PostgresBatchTest, ConnectionLostInsideABatchNamesItsRecordsFromTheFirst) {
  session_->Exec("DELETE FROM Zcs1140Trm");
  test::New_Tool_Session(test::Batched(4));
  Set_Statement_Rollback_Off(true);
  ASSERT_EQ(test::Connect_Tool(GetParam().target_dsn), 0);
  static constexpr Field_Spec kPidField[] = {{"pid", 16}};
  Record pid(kPidField);
  ASSERT_EQ(Query_Row("Backend", "SELECT pg_backend_pid()", {}, pid), 0);
  std::string current;
  batch::Records::Hooks hooks = Terminal_Hooks(current);
  hooks.work = [&, insert = hooks.work](const batch::Fields& fields) {
    if (fields[0] == "T6") session_->Exec(std::string("SELECT pg_terminate_backend(") + pid.Text(0) + ")");
    insert(fields);
  };
  {
    batch::Records records(hooks);
    for (const char* name : {"T1", "T2", "T3", "T4", "T5", "T6"}) records.Run({name});
  }
  static_cast<void>(Disconnect_Odbc());
  EXPECT_EQ(session_->Query_Lines("SELECT TrmNam FROM Zcs1140Trm ORDER BY TrmNam"),
            (std::vector<std::string>{"T1", "T2", "T3", "T4"}));
  EXPECT_EQ(Reported(root_.Run_Log()), (std::vector<std::string>{"failed", "Terminal T6 : nicht übernommen.",
                                                                  "Terminal T5 : nicht übernommen."}));
  EXPECT_EQ(Names(root_), (std::vector<std::string>{"Zcs1140Trm\t-\tT6\t\t\tVerbindung",
                                                    "Zcs1140Trm\t-\tT5\t\t\tVerbindung"}));
  EXPECT_EQ(account::Run().lost_from, "Zcs1140Trm - T5");
  EXPECT_EQ(Terminals().inserted, 4);
  EXPECT_EQ(Terminals().not_taken, 2);
}

// The rows a transaction of the tool's connection keeps when a statement
// between two good ones fails: only the last one where the driver rolls the
// transaction back, both where it wraps each statement in a savepoint.
std::vector<std::string> Kept_Around_A_Failed_Statement(test::SqlSession& session) {
  session.Exec("DELETE FROM Zcs1140Trm WHERE TrmNam <> 'T3'");
  EXPECT_TRUE(SQL_SUCCEEDED(SQLSetConnectAttr(Connection_Handle(), SQL_ATTR_AUTOCOMMIT,
                                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER)));
  const char* insert = "INSERT INTO Zcsystem.Zcs1140Trm (TrmNam) VALUES (?)";
  EXPECT_EQ(Execute("SQL_Insert_Trm", insert, Params{Text_Param("P1")}), 0);
  EXPECT_NE(Execute("SQL_Insert_Trm", insert, Params{Text_Param("T3")}, {.log = false}), 0);
  EXPECT_EQ(Execute("SQL_Insert_Trm", insert, Params{Text_Param("P2")}), 0);
  SQLEndTran(SQL_HANDLE_DBC, Connection_Handle(), SQL_COMMIT);
  static_cast<void>(Disconnect_Odbc());
  return session.Query_Lines("SELECT TrmNam FROM Zcs1140Trm WHERE TrmNam <> 'T3' ORDER BY TrmNam");
}

const std::vector<std::string> kRolledBack = {"P2"};
const std::vector<std::string> kStatementRolledBack = {"P1", "P2"};

// The tool's own connection leaves a failed statement to the batch: the
// driver rolls the transaction back instead of wrapping each statement in a
// savepoint of its own.
TEST_P(PostgresBatchTest, ToolsConnectionHasNoStatementLevelRollback) {
  for (const bool rollback_off : {false, true}) {
    Set_Statement_Rollback_Off(rollback_off);
    ASSERT_EQ(test::Connect_Tool(GetParam().target_dsn), 0);
    EXPECT_EQ(Kept_Around_A_Failed_Statement(*session_), rollback_off ? kRolledBack : kStatementRolledBack)
        << (rollback_off ? "the tool's own connection" : "the data source's protocol");
  }
}

// Every login through the data source below waits until no other login of
// it is left on the server and ends its own session if one stays, or if it
// is the login given by number: the tool's own connection is made only
// after the first one has ended, and where it fails, the data source is
// connected once more the plain way.
TEST_P(PostgresBatchTest, ToolsConnectionFollowsTheFirstOneOrFallsBack) {
  session_->Exec("CREATE SEQUENCE zcsystem.logins");
  session_->Exec("CREATE TABLE zcsystem.refused_login (n bigint)");
  session_->Exec(
      "CREATE FUNCTION zcsystem.login_check() RETURNS void LANGUAGE plpgsql AS $$ "
      "DECLARE n bigint := nextval('zcsystem.logins'); BEGIN "
      "PERFORM set_config('application_name', 'wendro-login', false); "
      "FOR i IN 1..500 LOOP "
      "  EXIT WHEN NOT EXISTS (SELECT 1 FROM pg_stat_activity "
      "                        WHERE application_name = 'wendro-login' AND pid <> pg_backend_pid()); "
      "  PERFORM pg_sleep(0.01); "
      "END LOOP; "
      "IF EXISTS (SELECT 1 FROM pg_stat_activity WHERE application_name = 'wendro-login' AND pid <> pg_backend_pid()) "
      "OR n IN (SELECT r.n FROM zcsystem.refused_login r) THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF; "
      "END $$");
  std::string section = test::Pg_Target_Dsn_Section("WBATCHLOGIN", "");
  const std::string settings = "ConnSettings=";
  section.insert(section.find(settings) + settings.size(), "SELECT zcsystem.login_check(); ");
  const test::Scoped_Odbc_Ini ini(section);
  Set_Statement_Rollback_Off(true);
  for (const bool second_refused : {false, true}) {
    session_->Exec("ALTER SEQUENCE zcsystem.logins RESTART");
    session_->Exec("DELETE FROM zcsystem.refused_login");
    // Login 1 is the plain one, login 2 the tool's own.
    if (second_refused) session_->Exec("INSERT INTO zcsystem.refused_login VALUES (2)");
    ASSERT_EQ(test::Connect_Tool("WBATCHLOGIN"), 0);
    EXPECT_EQ(Kept_Around_A_Failed_Statement(*session_), second_refused ? kStatementRolledBack : kRolledBack)
        << (second_refused ? "the data source's connection, made again" : "the tool's own connection");
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, PostgresBatchTest,
                         testing::Values(test::Backend{"PostgreSQL", "WPGSRC", "WPGTGT", true}), test::Backend_Name);

}  // namespace
}  // namespace wendro::db
