#pragma once
// Test environment: a private folder per test process with an odbc.ini of its
// own (ODBCINI), SQLite data sources in it and, when the test script has
// started a PostgreSQL server, PostgreSQL data sources on databases of this
// process.
//
// Data-source names:
//   WSRC, WTGT        SQLite source and target files
//   WPGSRC, WPGTGT    PostgreSQL source and target (login in the DSN)
//   WPGNOLOGIN        PostgreSQL target without a login in the DSN
//   WMYSRC, WMYTGT    MariaDB source and target, two servers (each with its
//                     database ZCSYSTEM); WMYTGTNOFOUND is the target without
//                     the found-rows option

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/session.h"
#include "log/account.h"

namespace wendro::test {

// The folder of this test process; removed at exit.
const std::string& Test_Dir();

std::string Sqlite_File(const std::string& dsn);  // WSRC / WTGT

bool Pg_Available();
bool Pg_Required();  // the test script demands the server
std::string Pg_Password();
std::string Pg_User();
std::string Pg_Database(const std::string& dsn);  // WPGSRC / WPGTGT / WPGNOLOGIN
// An odbc.ini section named name on the database of WPGTGT, with further
// settings lines (each ending in a line end).
std::string Pg_Target_Dsn_Section(const std::string& name, const std::string& settings);

// Skips the test (or fails it under the test script) without a server.
#define WENDRO_REQUIRE_PG()                                                          \
  do {                                                                               \
    if (!::wendro::test::Pg_Available()) {                                           \
      if (::wendro::test::Pg_Required()) FAIL() << "PostgreSQL server missing";      \
      GTEST_SKIP() << "no PostgreSQL server (set by scripts/test.sh): test skipped"; \
    }                                                                                \
  } while (0)

bool Mariadb_Available();
bool Mariadb_Required();

#define WENDRO_REQUIRE_MARIADB()                                                         \
  do {                                                                                   \
    if (!::wendro::test::Mariadb_Available()) {                                          \
      if (::wendro::test::Mariadb_Required()) FAIL() << "MariaDB servers missing";       \
      GTEST_SKIP() << "no MariaDB servers (set by scripts/test.sh): test skipped";       \
    }                                                                                    \
  } while (0)

using Row = std::vector<std::optional<std::string>>;
using Rows = std::vector<Row>;

// A connection of the test's own, beside the tool's connection.
class SqlSession {
 public:
  explicit SqlSession(const std::string& dsn, const std::string& user = "", const std::string& password = "");
  ~SqlSession();
  SqlSession(const SqlSession&) = delete;
  SqlSession& operator=(const SqlSession&) = delete;

  // Runs one statement; fails the test on an error unless allow_error.
  bool Exec(const std::string& sql, bool allow_error = false);
  // Runs statements separated by ";" at line ends.
  void Exec_Script(const std::string& script);
  // The server behind the session as the folders of schemas/ name it:
  // "sqlite", "postgresql" or "mariadb".
  std::string Server();
  // The indexes of a table of ZCSYSTEM (unique or not, a primary key
  // included) as their columns in index order, from the catalog
  // (SQLStatistics).
  std::vector<std::vector<std::string>> Indexes(const std::string& table);
  Rows Query(const std::string& sql);
  // Column values of one query as "a|b|NULL" lines, for compact comparisons.
  std::vector<std::string> Query_Lines(const std::string& sql);

 private:
  void* env_ = nullptr;
  void* dbc_ = nullptr;
};

// A database backend with a source and a target data source.
struct Backend {
  std::string name;        // "SQLite", "PostgreSQL", "MariaDB" or a pair such as "SQLiteToMariaDB"
  std::string source_dsn;  // WSRC, WPGSRC or WMYSRC
  std::string target_dsn;  // WTGT, WPGTGT or WMYTGT
  bool postgres = false;
  bool mariadb = false;  // either side on MariaDB
};
inline void PrintTo(const Backend& backend, std::ostream* os) { *os << backend.name; }
std::vector<Backend> All_Backends();
// All_Backends and MariaDB: on both sides, and each way with SQLite.
std::vector<Backend> Whole_Run_Backends();
// The one of Whole_Run_Backends by its name; a backend without a name when
// there is none.
Backend Whole_Run_Backend(std::string_view name);
// All_Backends and MariaDB on both sides (with and without found rows).
std::vector<Backend> Statement_Backends();
// Skips the test (or fails it under the test script) when a server of the
// backend is missing.
#define WENDRO_REQUIRE_SERVERS(backend)              \
  do {                                               \
    if ((backend).postgres) WENDRO_REQUIRE_PG();     \
    if ((backend).mariadb) WENDRO_REQUIRE_MARIADB(); \
  } while (0)
bool Is_Mariadb_Dsn(const std::string& dsn);
// A counter of the MariaDB server behind a DSN, from SHOW GLOBAL STATUS.
long Mariadb_Status(const std::string& dsn, const std::string& variable);
std::string Backend_Name(const testing::TestParamInfo<Backend>& info);

// Empties both databases of the backend (files removed, schemas dropped).
void Reset_Databases(const Backend& backend);
// Applies the schema script schemas/<server>/<side>.sql ("source" or
// "target"), the one an installation loads.
void Apply_Schema(const Backend& backend, const std::string& side);
void Apply_Schema_To(SqlSession& session, const std::string& side);
std::string Schema_File(const std::string& server, const std::string& side);
// The statements of a schema script that create table (the table and its
// indexes), each ending with ";" and a line end, for a test that makes the
// table anew with a change of its own.
std::string Schema_Statements(const std::string& server, const std::string& side, const std::string& table);

// Loads the sample installation of the demo (demo/<side>_*.sql) into the
// database of session; side is "source" or "target".
void Apply_Sample(SqlSession& session, const std::string& side);

std::string Read_File(const std::string& path);
void Write_File(const std::string& path, const std::string& content);
bool File_Exists(const std::string& path);
std::string Fixture_Path(const std::string& relative);  // under tests/fixtures

// A root laid out as in production: <root>/Files, <root>/Quorvalis_php/log and
// the working directory <root>/run/work.
class Tool_Root {
 public:
  Tool_Root();
  ~Tool_Root();
  const std::string& Root() const { return root_; }
  const std::string& Work() const { return work_; }
  std::string Run_Log_Path() const;
  std::string Backup_Path() const;
  std::string Credentials_Path() const;
  std::string Run_Log() const;  // empty when missing
  std::string Work_File(const std::string& name) const;

 private:
  std::string root_;
  std::string work_;
};

struct Tool_Result {
  int exit_code = -1;  // process exit code (0 to 255)
  std::string console;  // standard output and standard error
};

// Runs a program with args in dir; extra_env entries are NAME=VALUE.
Tool_Result Run_Program(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                        const std::vector<std::string>& extra_env = {}, const std::string& stdin_text = "");
Tool_Result Run_Wendro(const Tool_Root& root, const std::vector<std::string>& args,
                       const std::vector<std::string>& extra_env = {});

// The run's account of an in-process test; New_Tool_Account makes it
// afresh, as a run starts with it.
log::account::Account& Tool_Account();
void New_Tool_Account();

// The tool's session of an in-process test: the connection, its kept
// statements, batch and tenants, reporting to the test's account.
// New_Tool_Session ends the one before and makes a fresh one, not yet
// connected; End_Tool_Session ends it.
db::Session& Tool_Session();
db::Session_Settings Tool_Settings();  // the run's defaults
void New_Tool_Session(const db::Session_Settings& settings = Tool_Settings());
void End_Tool_Session();
// The default settings with rows target rows per commit.
db::Session_Settings Batched(std::size_t rows);

// A fresh tool session, and every other state of the tool back at its start
// (for in-process tests).
void Reset_Tool_State();

// Connect_Dsn on a copy of the name (the connect upper-cases it in place).
int Connect_Tool(const std::string& dsn);

// A whole-tool test on each backend: both databases emptied and given the
// source and target schemas.
class Installation_Test : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override;
};

// A test on the target database of each backend: the tool's state reset, the
// target schema applied, the tool connected to the target and a session of
// the test's own beside it.
class Target_Test : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::unique_ptr<SqlSession> session_;
};

// A whole run on SQLite of one terminal with its communication parameters:
// for what a run shows while it goes on, not what it migrates.
class One_Terminal_Test : public testing::Test {
 protected:
  void SetUp() override;
  const Backend sqlite_ = All_Backends().front();
};

// Runs fn with the process working directory set to dir.
class Scoped_Cwd {
 public:
  explicit Scoped_Cwd(const std::string& dir);
  ~Scoped_Cwd();

 private:
  std::string previous_;
};

}  // namespace wendro::test
