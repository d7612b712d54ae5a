#include "support/test_env.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "balances/balances.h"
#include "config/credentials.h"
#include "db/batch.h"
#include "db/connection.h"
#include "db/existing_row.h"
#include "counting/account_reports.h"
#include "db/odbc.h"
#include "db/session.h"
#include "db/statement.h"
#include "db/tenant.h"
#include "keyboards/keyboard_export.h"
#include "log/account.h"
#include "log/progress.h"
#include "terminals/terminal_export.h"
#include "terminals/terminals.h"
#include "support/sql_script.h"

namespace fs = std::filesystem;

namespace wendro::test {
namespace {

// Unset and empty variables look the same to the callers, so a server counts as absent in both
// cases.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Empty until the first call of Test_Dir, which uses that to do its work once per process.
std::string g_dir;
// Lets the two databases be created once per process, and dropped at the end only if that was
// begun.
bool g_pg_databases_created = false;

// Without with_login the block has no user and password, so whoever connects must pass them.
std::string Pg_Dsn_Block(const std::string& name, const std::string& database, bool with_login) {
  std::ostringstream out;
  out << "[" << name << "]\n"
      << "Driver=PostgreSQL ANSI\n"
      << "Servername=" << Env("WENDRO_TEST_PG_SOCKET") << "\n"
      << "Port=" << (Env("WENDRO_TEST_PG_PORT").empty() ? "5432" : Env("WENDRO_TEST_PG_PORT")) << "\n"
      << "Database=" << database << "\n";
  if (with_login) out << "Username=" << Env("WENDRO_TEST_PG_USER") << "\nPassword=" << Env("WENDRO_TEST_PG_PASSWORD") << "\n";
  out << "ConnSettings=SET search_path TO zcsystem, public; SET client_encoding TO 'WIN1252'\n"
      << "CommLog=0\nDebug=0\n\n";
  return out.str();
}

// MariaDB: the tool names its tables ZCSYSTEM.<table>, and there a schema is
// a database, so the source and the target are two servers, each with a
// database ZCSYSTEM. The data sources carry what the README asks of an
// installation's: 8-bit texts as latin1 (MariaDB's latin1 is cp1252) and
// found rows (OPTION=2); WMYTGTNOFOUND leaves the found rows out.
struct Mariadb_Source {
  const char* name;
  const char* server;  // "SOURCE" or "TARGET"
  bool database;       // DATABASE=ZCSYSTEM (the admin sources have none)
  // With found rows an UPDATE reports the rows it matched, without them the rows it changed:
  // setting a column to the value it already has counts 1 or 0.
  bool found_rows;
};
// The admin entries name no database because they are used to drop and create ZCSYSTEM; a
// connection that names a missing database would be refused.
constexpr Mariadb_Source kMariadbSources[] = {
    {"WMYSRC", "SOURCE", true, true},           {"WMYTGT", "TARGET", true, true},
    {"WMYTGTNOFOUND", "TARGET", true, false},   {"WMYSRCADMIN", "SOURCE", false, true},
    {"WMYTGTADMIN", "TARGET", false, true},
};

// A null result also serves as the answer that dsn belongs to another kind of database.
const Mariadb_Source* Find_Mariadb_Source(const std::string& dsn) {
  for (const Mariadb_Source& source : kMariadbSources) {
    if (dsn == source.name) return &source;
  }
  return nullptr;
}

std::string Admin_Dsn(const Mariadb_Source& source) {
  return std::string(source.server) == "SOURCE" ? "WMYSRCADMIN" : "WMYTGTADMIN";
}

// server is "SOURCE" or "TARGET"; for "SOURCE" the variable read is
// WENDRO_TEST_MARIADB_SOURCE_SOCKET.
std::string Mariadb_Socket(const std::string& server) { return Env(("WENDRO_TEST_MARIADB_" + server + "_SOCKET").c_str()); }

std::string Mariadb_Dsn_Block(const Mariadb_Source& source) {
  std::ostringstream out;
  out << "[" << source.name << "]\n"
      << "Driver=MariaDB Unicode\n"
      << "SERVER=localhost\n"
      << "SOCKET=" << Mariadb_Socket(source.server) << "\n"
      << "UID=" << Env("WENDRO_TEST_MARIADB_USER") << "\nPWD=" << Env("WENDRO_TEST_MARIADB_PASSWORD") << "\n"
      << "CHARSET=latin1\n";
  if (source.database) out << "DATABASE=ZCSYSTEM\n";
  if (source.found_rows) out << "OPTION=2\n";
  return out.str() + "\n";
}

// Every test of a server's ZCSYSTEM has it to itself: test processes that
// run at the same time queue on a lock file beside the server's socket, held
// until the process ends. A test that needs both servers takes the source's
// first, as every test does.
void Lock_Mariadb_Server(const std::string& server) {
  // The descriptors stay open on purpose, as closing one would release its lock. The early return
  // matters too: flock locks belong to an open file, so opening the file a second time would make
  // the process wait for itself.
  static std::map<std::string, int> held;
  if (held.count(server) != 0) return;
  const std::string socket = Mariadb_Socket(server);
  // A socket /run/a/db.sock gives /run/a/tests.lock.
  const std::string lock = socket.substr(0, socket.find_last_of('/')) + "/tests.lock";
  // O_CLOEXEC keeps the descriptor out of the programs that tests start, so none of them can hold
  // the lock beyond the test process.
  const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || flock(fd, LOCK_EX) != 0) {
    ADD_FAILURE() << "cannot lock " << lock;
    return;
  }
  held[server] = fd;
}

// Names that are not MariaDB sources are passed over, so callers may hand in either side of a
// mixed pair.
void Reset_Mariadb_Database(const std::string& dsn) {
  const Mariadb_Source* source = Find_Mariadb_Source(dsn);
  if (source == nullptr) return;
  SqlSession admin(Admin_Dsn(*source));
  admin.Exec("DROP DATABASE IF EXISTS ZCSYSTEM");
  admin.Exec("CREATE DATABASE ZCSYSTEM CHARACTER SET utf8mb4 COLLATE utf8mb4_bin");
}

void Create_Pg_Databases() {
  if (g_pg_databases_created || !Pg_Available()) return;
  g_pg_databases_created = true;
  SqlSession admin("WPGADMIN");
  for (const char* dsn : {"WPGSRC", "WPGTGT"}) {
    // The name holds the process id, which the system may reuse, so a database left by an earlier
    // process is dropped first.
    admin.Exec("DROP DATABASE IF EXISTS " + Pg_Database(dsn), true);
    // template0 allows an encoding other than that of the server's default template.
    admin.Exec("CREATE DATABASE " + Pg_Database(dsn) + " ENCODING 'UTF8' TEMPLATE template0");
  }
}

void Drop_Pg_Databases() {
  if (!g_pg_databases_created) return;
  SqlSession admin("WPGADMIN");
  for (const char* dsn : {"WPGSRC", "WPGTGT"}) admin.Exec("DROP DATABASE IF EXISTS " + Pg_Database(dsn), true);
}

// The account is made afresh in its place, so the reports bound to it
// reach every account the process makes.
std::optional<log::account::Account> g_tool_account;
std::optional<counting::Account_Reports> g_tool_reports;
std::optional<db::Session> g_tool_session;

class Environment : public testing::Environment {
 public:
  void SetUp() override { Test_Dir(); }
  void TearDown() override {
    End_Tool_Session();
    g_tool_reports.reset();
    g_tool_account.reset();
    Drop_Pg_Databases();
    std::error_code ec;
    if (!g_dir.empty()) fs::remove_all(g_dir, ec);
  }
};

// Turns an ODBC error into a test failure with its first diagnostic record. It does not stop the
// test, so callers still look at the return code where it matters.
void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const std::string& what, bool allow_error) {
  if (rc != SQL_ERROR || allow_error) return;
  SQLCHAR state[8] = {0};
  SQLCHAR message[1024] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
  ADD_FAILURE() << what << ": " << state << " " << native << " " << message;
}

}  // namespace

std::string Pg_Target_Dsn_Section(const std::string& name, const std::string& settings) {
  std::string block = Pg_Dsn_Block(name, Pg_Database("WPGTGT"), true);
  return block.substr(0, block.size() - 1) + settings + "\n";
}

const std::string& Test_Dir() {
  if (!g_dir.empty()) return g_dir;
  std::string base = Env("TMPDIR").empty() ? "/tmp" : Env("TMPDIR");
  std::string pattern = base + "/wendro-test-XXXXXX";
  // mkdtemp writes the final name into its argument, so it needs a writable buffer with a
  // terminating zero.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) std::abort();
  g_dir = buf.data();
  std::ostringstream ini;
  ini << "[WSRC]\nDriver=SQLite3\nDatabase=" << g_dir << "/src.db\n\n"
      << "[WTGT]\nDriver=SQLite3\nDatabase=" << g_dir << "/tgt.db\n\n"
      // No database file: the driver opens an empty one in memory.
      << "[WMEM]\nDriver=SQLite3\n\n";
  if (Pg_Available()) {
    ini << Pg_Dsn_Block("WPGADMIN", "postgres", true) << Pg_Dsn_Block("WPGSRC", Pg_Database("WPGSRC"), true)
        << Pg_Dsn_Block("WPGTGT", Pg_Database("WPGTGT"), true)
        << Pg_Dsn_Block("WPGNOLOGIN", Pg_Database("WPGTGT"), false);
  }
  if (Mariadb_Available()) {
    for (const Mariadb_Source& source : kMariadbSources) ini << Mariadb_Dsn_Block(source);
  }
  Write_File(g_dir + "/odbc.ini", ini.str());
  // The driver manager of this process reads the file through the variable, and programs started
  // by the tests inherit it.
  setenv("ODBCINI", (g_dir + "/odbc.ini").c_str(), 1);
  return g_dir;
}

// Runs the demo scripts whose names begin with side and an underscore; for "source" a file
// source_01.sql is taken and target_01.sql is not.
void Apply_Sample(SqlSession& session, const std::string& side) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(std::string(WENDRO_SOURCE_DIR) + "/demo")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(side + "_", 0) == 0 && entry.path().extension() == ".sql") files.push_back(entry.path());
  }
  // Directory order is unspecified, so the file names fix the order in which the scripts run.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) session.Exec_Script(Read_File(file.string()));
}

// Any name other than WSRC gives the target's file.
std::string Sqlite_File(const std::string& dsn) { return Test_Dir() + (dsn == "WSRC" ? "/src.db" : "/tgt.db"); }

bool Pg_Available() { return !Env("WENDRO_TEST_PG_SOCKET").empty(); }
bool Pg_Required() { return Env("WENDRO_TEST_PG_REQUIRED") == "1"; }
std::string Pg_Password() { return Env("WENDRO_TEST_PG_PASSWORD"); }
std::string Pg_User() { return Env("WENDRO_TEST_PG_USER"); }
// Process 4711 gets wendro_4711_src and wendro_4711_tgt, so test processes running side by side do
// not share a database.
std::string Pg_Database(const std::string& dsn) {
  const std::string suffix = dsn == "WPGSRC" ? "src" : "tgt";
  return "wendro_" + std::to_string(getpid()) + "_" + suffix;
}

// Both servers are needed; one alone counts as none.
bool Mariadb_Available() {
  return !Mariadb_Socket("SOURCE").empty() && !Mariadb_Socket("TARGET").empty();
}
bool Mariadb_Required() { return Env("WENDRO_TEST_MARIADB_REQUIRED") == "1"; }
bool Is_Mariadb_Dsn(const std::string& dsn) { return Find_Mariadb_Source(dsn) != nullptr; }

// Returns -1 for a name that is no MariaDB source, and when the pattern does not match exactly one
// status row. variable is used in a LIKE, where "_" stands for any one character.
long Mariadb_Status(const std::string& dsn, const std::string& variable) {
  const Mariadb_Source* source = Find_Mariadb_Source(dsn);
  if (source == nullptr) return -1;
  SqlSession admin(Admin_Dsn(*source));
  const Rows rows = admin.Query("SHOW GLOBAL STATUS LIKE '" + variable + "'");
  return rows.size() == 1 && rows[0].size() == 2 && rows[0][1] ? std::atol(rows[0][1]->c_str()) : -1;
}

SqlSession::SqlSession(const std::string& dsn, const std::string& user, const std::string& password) {
  // Makes sure that ODBCINI is set before the driver manager looks up dsn.
  Test_Dir();
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), SQL_IS_INTEGER);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  SQLRETURN rc = SQLConnect(dbc, (SQLCHAR*)dsn.c_str(), SQL_NTS, (SQLCHAR*)user.c_str(), SQL_NTS,
                            (SQLCHAR*)password.c_str(), SQL_NTS);
  Check(rc, SQL_HANDLE_DBC, dbc, "connect " + dsn, false);
  env_ = env;
  dbc_ = dbc;
  // The tests' literals hold backslashes as plain characters, as the other
  // servers read them; the tool binds every value and needs nothing of it.
  if (Is_Mariadb_Dsn(dsn)) Exec("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
}

// Disconnect comes first: ODBC does not free a connection that is still open.
SqlSession::~SqlSession() {
  SQLDisconnect(static_cast<SQLHDBC>(dbc_));
  SQLFreeHandle(SQL_HANDLE_DBC, static_cast<SQLHDBC>(dbc_));
  SQLFreeHandle(SQL_HANDLE_ENV, static_cast<SQLHENV>(env_));
}

std::string SqlSession::Server() {
  SQLCHAR name[64] = {0};
  SQLSMALLINT length = 0;
  SQLGetInfo(static_cast<SQLHDBC>(dbc_), SQL_DBMS_NAME, name, sizeof name, &length);
  const std::string dbms = reinterpret_cast<const char*>(name);
  if (dbms == "PostgreSQL") return "postgresql";
  if (dbms == "MariaDB" || dbms == "MySQL") return "mariadb";
  return "sqlite";
}

std::vector<std::vector<std::string>> SqlSession::Indexes(const std::string& table) {
  const std::string server = Server();
  // PostgreSQL keeps unquoted names in lower case, and so does MariaDB with
  // lower_case_table_names=1; there ZCSYSTEM is a schema, here a catalog.
  // SQLite finds a table in any letter case.
  std::string name = table;
  if (server != "sqlite") std::transform(name.begin(), name.end(), name.begin(), ::tolower);
  std::string catalog = server == "mariadb" ? "zcsystem" : "";
  std::string schema = server == "postgresql" ? "zcsystem" : "";
  const auto part = [](std::string& text) { return text.empty() ? nullptr : (SQLCHAR*)text.c_str(); };
  const auto length = [](const std::string& text) -> SQLSMALLINT { return text.empty() ? 0 : SQL_NTS; };
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(dbc_), &stmt);
  SQLRETURN rc = SQLStatistics(stmt, part(catalog), length(catalog), part(schema), length(schema),
                               (SQLCHAR*)name.c_str(), SQL_NTS, SQL_INDEX_ALL, SQL_QUICK);
  Check(rc, SQL_HANDLE_STMT, stmt, "SQLStatistics " + table, false);
  std::map<std::string, std::map<int, std::string>> columns;
  while (rc != SQL_ERROR && SQLFetch(stmt) == SQL_SUCCESS) {
    SQLCHAR index[256] = {0}, column[256] = {0};
    SQLSMALLINT type = 0, position = 0;
    SQLLEN index_ind = 0, column_ind = 0, type_ind = 0, position_ind = 0;
    SQLGetData(stmt, 6, SQL_C_CHAR, index, sizeof index, &index_ind);
    SQLGetData(stmt, 7, SQL_C_SSHORT, &type, 0, &type_ind);
    SQLGetData(stmt, 8, SQL_C_SSHORT, &position, 0, &position_ind);
    SQLGetData(stmt, 9, SQL_C_CHAR, column, sizeof column, &column_ind);
    if (type == SQL_TABLE_STAT || index_ind == SQL_NULL_DATA || column_ind == SQL_NULL_DATA) continue;
    columns[reinterpret_cast<const char*>(index)][position] = reinterpret_cast<const char*>(column);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  std::vector<std::vector<std::string>> indexes;
  for (const auto& [index, by_position] : columns) {
    std::vector<std::string> list;
    for (const auto& [position, column] : by_position) list.push_back(column);
    indexes.push_back(list);
  }
  return indexes;
}

// allow_error only keeps the error from failing the test; the result is still false, so a caller
// can check that a statement was refused.
bool SqlSession::Exec(const std::string& sql, bool allow_error) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(dbc_), &stmt);
  SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
  Check(rc, SQL_HANDLE_STMT, stmt, sql, allow_error);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return rc != SQL_ERROR;
}

void SqlSession::Exec_Script(const std::string& script) {
  std::istringstream in(script);
  For_Each_Statement(in, [&](const std::string& statement) { Exec(statement); });
}

// A failing statement marks the test as failed and gives no rows, just as an empty result does.
Rows SqlSession::Query(const std::string& sql) {
  Rows rows;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(dbc_), &stmt);
  SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
  Check(rc, SQL_HANDLE_STMT, stmt, sql, false);
  if (rc != SQL_ERROR) {
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    while (SQLFetch(stmt) == SQL_SUCCESS || false) {
      Row row;
      for (SQLSMALLINT c = 1; c <= columns; ++c) {
        std::string value;
        char buf[4096];
        SQLLEN ind = 0;
        bool is_null = false;
        // A long value comes in pieces of at most 4095 characters, since each ends with a zero in
        // buf. For a single-byte text of 10000 characters the calls bring 4095, 4095 and 1810; the
        // first two report success with info and the third plain success, which ends the loop.
        for (;;) {
          SQLRETURN g = SQLGetData(stmt, c, SQL_C_CHAR, buf, sizeof buf, &ind);
          if (g == SQL_ERROR || g == SQL_NO_DATA) break;
          // NULL is told by the indicator alone; an empty string arrives with length 0 and stays a
          // value.
          if (ind == SQL_NULL_DATA) {
            is_null = true;
            break;
          }
          value += buf;
          if (g == SQL_SUCCESS) break;
        }
        row.push_back(is_null ? std::nullopt : std::optional<std::string>(value));
      }
      rows.push_back(std::move(row));
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return rows;
}

// Joins a row as 1|NULL|x for easy comparison. A text "NULL" looks the same as a missing value
// here; Query keeps them apart.
std::vector<std::string> SqlSession::Query_Lines(const std::string& sql) {
  std::vector<std::string> lines;
  for (const Row& row : Query(sql)) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i) line += "|";
      line += row[i] ? *row[i] : "NULL";
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<Backend> All_Backends() {
  std::vector<Backend> backends{{"SQLite", "WSRC", "WTGT", false}};
  // A required PostgreSQL is listed even when no socket is set, so its tests do not vanish from
  // the run unnoticed.
  if (Pg_Available() || Pg_Required()) backends.push_back({"PostgreSQL", "WPGSRC", "WPGTGT", true});
  return backends;
}

// The last field marks a pair with MariaDB on at least one side. The mixed pairs need it too,
// since Reset_Databases chooses its branch by it.
std::vector<Backend> Whole_Run_Backends() {
  std::vector<Backend> backends = All_Backends();
  backends.push_back({"MariaDB", "WMYSRC", "WMYTGT", false, true});
  backends.push_back({"SQLiteToMariaDB", "WSRC", "WMYTGT", false, true});
  backends.push_back({"MariaDBToSQLite", "WMYSRC", "WTGT", false, true});
  return backends;
}

std::vector<Backend> Statement_Backends() {
  std::vector<Backend> backends = All_Backends();
  backends.push_back({"MariaDB", "WMYSRC", "WMYTGT", false, true});
  // Same server and database as the entry before, but updates report changed instead of matched
  // rows.
  backends.push_back({"MariaDBWithoutFoundRows", "WMYSRC", "WMYTGTNOFOUND", false, true});
  return backends;
}

// GoogleTest builds test names from this, so the backend names must be unique and free of blanks
// and punctuation.
std::string Backend_Name(const testing::TestParamInfo<Backend>& info) { return info.param.name; }

void Reset_Databases(const Backend& backend) {
  New_Tool_Session();
  if (backend.mariadb) {
    if (!Mariadb_Available()) return;
    for (const char* server : {"SOURCE", "TARGET"}) {
      for (const std::string& dsn : {backend.source_dsn, backend.target_dsn}) {
        const Mariadb_Source* source = Find_Mariadb_Source(dsn);
        if (source != nullptr && std::string(source->server) == server) Lock_Mariadb_Server(server);
      }
    }
    for (const std::string& dsn : {backend.source_dsn, backend.target_dsn}) {
      std::error_code ec;
      if (dsn == "WSRC" || dsn == "WTGT") fs::remove(Sqlite_File(dsn), ec);
      Reset_Mariadb_Database(dsn);
    }
    return;
  }
  if (!backend.postgres) {
    std::error_code ec;
    fs::remove(Sqlite_File("WSRC"), ec);
    fs::remove(Sqlite_File("WTGT"), ec);
    return;
  }
  if (!Pg_Available()) return;
  Create_Pg_Databases();
  for (const std::string& dsn : {backend.source_dsn, backend.target_dsn}) {
    SqlSession session(dsn);
    session.Exec("DROP SCHEMA IF EXISTS zcsystem CASCADE");
    session.Exec("CREATE SCHEMA zcsystem");
  }
}

std::string Schema_File(const std::string& server, const std::string& side) {
  return std::string(WENDRO_SOURCE_DIR) + "/schemas/" + server + "/" + side + ".sql";
}

std::string Schema_Statements(const std::string& server, const std::string& side, const std::string& table) {
  std::istringstream in(Read_File(Schema_File(server, side)));
  std::string line, statement, found;
  while (std::getline(in, line)) {
    if (line.rfind("--", 0) == 0) continue;
    statement += line + "\n";
    const auto end = line.find_last_not_of(" \t\r");
    if (end == std::string::npos || line[end] != ';') continue;
    // Table names stand qualified (zcsystem.X, ZCSYSTEM.X) or bare (X).
    bool creates = false;
    for (const char* before : {"TABLE ", " ON "}) {
      for (const char* prefix : {"", "zcsystem.", "ZCSYSTEM."}) {
        creates = creates || statement.find(before + std::string(prefix) + table + " (") != std::string::npos;
      }
    }
    if (creates) found += statement;
    statement.clear();
  }
  return found;
}

void Apply_Schema_To(SqlSession& session, const std::string& side) {
  session.Exec_Script(Read_File(Schema_File(session.Server(), side)));
}

void Apply_Schema(const Backend& backend, const std::string& side) {
  // Every side other than "source" connects to the target.
  SqlSession session(side == "source" ? backend.source_dsn : backend.target_dsn);
  Apply_Schema_To(session, side);
}

// A file that cannot be opened reads as empty, so callers that must tell the two apart ask
// File_Exists first.
std::string Read_File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void Write_File(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

bool File_Exists(const std::string& path) { return fs::exists(path); }

std::string Fixture_Path(const std::string& relative) { return std::string(WENDRO_SOURCE_DIR) + "/tests/fixtures/" + relative; }

// Each object gets a numbered root (root1, root2) in the test folder, laid out with the folders
// that the path methods below refer to.
Tool_Root::Tool_Root() {
  static int counter = 0;
  root_ = Test_Dir() + "/root" + std::to_string(++counter);
  fs::remove_all(root_);
  fs::create_directories(root_ + "/Files");
  fs::create_directories(root_ + "/Quorvalis_php/log");
  work_ = root_ + "/run/work";
  fs::create_directories(work_);
}

Tool_Root::~Tool_Root() {
  std::error_code ec;
  // Gives the owner its rights back in case a test took them from the working folder; without them
  // its content could not be removed.
  fs::permissions(work_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root_, ec);
}

std::string Tool_Root::Run_Log_Path() const { return root_ + "/Quorvalis_php/log/WendroRun#Log.txt"; }
std::string Tool_Root::Backup_Path() const { return root_ + "/Quorvalis_php/log/WendroRun#Log_bak.txt"; }
std::string Tool_Root::Credentials_Path() const { return root_ + "/Files/Quorvalis.Ini"; }
std::string Tool_Root::Run_Log() const { return File_Exists(Run_Log_Path()) ? Read_File(Run_Log_Path()) : ""; }
std::string Tool_Root::Work_File(const std::string& name) const { return work_ + "/" + name; }

// Runs the program to its end and returns its output and exit code. There is no time limit, so the
// program must end by itself.
Tool_Result Run_Program(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                        const std::vector<std::string>& extra_env, const std::string& stdin_text) {
  Tool_Result result;
  int out_pipe[2];
  int in_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(in_pipe) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    // Output and errors share one pipe and so appear in console in the order they were written.
    dup2(out_pipe[1], 2);
    dup2(in_pipe[0], 0);
    close(out_pipe[0]);
    close(out_pipe[1]);
    close(in_pipe[0]);
    // Were this end left open, the child would hold its own input open and would not see the end
    // of it.
    close(in_pipe[1]);
    if (chdir(dir.c_str()) != 0) _exit(126);
    for (const std::string& e : extra_env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent gives up its copy of the writing end; otherwise the read loop below would not see
  // the end of the output.
  close(out_pipe[1]);
  close(in_pipe[0]);
  if (!stdin_text.empty()) {
    ssize_t written = write(in_pipe[1], stdin_text.data(), stdin_text.size());
    (void)written;
  }
  // Closing tells the program that its input is over, also when stdin_text is empty.
  close(in_pipe[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(out_pipe[0], buf, sizeof buf)) > 0) result.console.append(buf, static_cast<std::size_t>(n));
  close(out_pipe[0]);
  int status = 0;
  // The wait comes after the output is read: a program blocked on a full pipe could not end.
  waitpid(pid, &status, 0);
  // A program ended by signal 11 gives 139.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// The tool starts in the root's working folder, so relative file names resolve there.
Tool_Result Run_Wendro(const Tool_Root& root, const std::vector<std::string>& args,
                       const std::vector<std::string>& extra_env) {
  return Run_Program(WENDRO_EXE, args, root.Work(), extra_env);
}

log::account::Account& Tool_Account() { return *g_tool_account; }

void New_Tool_Account() {
  g_tool_account.reset();
  g_tool_account.emplace();
  if (!g_tool_reports) g_tool_reports.emplace(*g_tool_account);
}

db::Session_Settings Tool_Settings() {
  db::Session_Settings settings = db::Session_Settings::Defaults();
  settings.reports = &*g_tool_reports;
  return settings;
}

db::Session& Tool_Session() { return *g_tool_session; }

void New_Tool_Session(const db::Session_Settings& settings) {
  g_tool_session.reset();
  g_tool_session.emplace(settings);
}

void End_Tool_Session() { g_tool_session.reset(); }

db::Session_Settings Batched(std::size_t rows) {
  db::Session_Settings settings = Tool_Settings();
  settings.batch_rows = rows;
  return settings;
}

void Reset_Tool_State() {
  balances::Reset_Balance_State();
  keyboards::Reset_Keyboard_State();
  config::Reset_Credential_State();
  New_Tool_Session();
  New_Tool_Account();
  log::progress::Reset_Progress();
}

int Connect_Tool(const std::string& dsn) {
  // Connect_Dsn is given a writable, zero-terminated copy instead of the constant string.
  std::vector<char> name(dsn.begin(), dsn.end());
  name.push_back('\0');
  return db::Connect_Dsn(name.data());
}

Backend Whole_Run_Backend(std::string_view name) {
  for (const Backend& backend : Whole_Run_Backends()) {
    if (backend.name == name) return backend;
  }
  return {};
}

void One_Terminal_Test::SetUp() {
  Reset_Databases(sqlite_);
  Apply_Schema(sqlite_, "source");
  Apply_Schema(sqlite_, "target");
  SqlSession source(sqlite_.source_dsn);
  source.Exec("INSERT INTO Zcs1140Trm (TrmNam, TrmMod) VALUES ('T1', '3527-010')");
  source.Exec("INSERT INTO Zcs1140Com (ComNam, ComIpa) VALUES ('T1', '10.0.0.1')");
}

void Installation_Test::SetUp() {
  WENDRO_REQUIRE_SERVERS(GetParam());
  // The databases are emptied before the schemas go in, so the scripts meet no tables of an
  // earlier test.
  Reset_Databases(GetParam());
  Apply_Schema(GetParam(), "source");
  Apply_Schema(GetParam(), "target");
}

void Target_Test::SetUp() {
  WENDRO_REQUIRE_SERVERS(GetParam());
  Reset_Tool_State();
  Reset_Databases(GetParam());
  Apply_Schema(GetParam(), "target");
  // A connection separate from the tool's, for preparing and checking rows. It opens after the
  // schema is in place.
  session_ = std::make_unique<SqlSession>(GetParam().target_dsn);
  ASSERT_EQ(Connect_Tool(GetParam().target_dsn), 0);
}

void Target_Test::TearDown() { Reset_Tool_State(); }

// previous_ is initialized before the body changes the folder, so it holds the old one. The folder
// belongs to the whole process, so objects must be nested, not interleaved.
Scoped_Cwd::Scoped_Cwd(const std::string& dir) : previous_(fs::current_path().string()) { fs::current_path(dir); }
Scoped_Cwd::~Scoped_Cwd() {
  std::error_code ec;
  // The error code keeps the destructor from throwing when the old folder is gone.
  fs::current_path(previous_, ec);
}

}  // namespace wendro::test

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new wendro::test::Environment);
  // The tool's statements of every in-process test run on a session; a
  // fixture that needs a fresh one makes it.
  wendro::test::New_Tool_Account();
  wendro::test::New_Tool_Session();
  return RUN_ALL_TESTS();
}
