// sqlrun: a small ODBC client for the demo and for preparing databases.
//
//   sqlrun DSN exec FILE...   runs the statements of each file (";" at line ends)
//   sqlrun DSN query SQL      prints the rows, columns separated by " | ",
//                             NULL shown as NULL
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "db/odbc.h"
#include "support/sql_script.h"

namespace {

// The one connection of the process. main opens it before Exec or Query allocate their statements
// on it.
SQLHDBC g_dbc = SQL_NULL_HDBC;

// Only SQL_ERROR counts as a failure. A success with a warning passes, and so does SQL_NO_DATA,
// which an UPDATE or DELETE that touches no row returns.
bool Report(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const std::string& what) {
  if (rc != SQL_ERROR) return true;
  SQLCHAR state[8] = {0};
  SQLCHAR message[1024] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
  std::fprintf(stderr, "sqlrun: %s: %s %ld %s\n", what.c_str(), state, static_cast<long>(native), message);
  return false;
}

bool Exec(const std::string& sql) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &stmt);
  const bool ok = Report(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_HANDLE_STMT, stmt, sql);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return ok;
}

bool Exec_File(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "sqlrun: cannot read %s\n", path.c_str());
    return false;
  }
  bool ok = true;
  wendro::test::For_Each_Statement(in, [&](const std::string& statement) { ok = Exec(statement) && ok; });
  return ok;
}

bool Query(const std::string& sql) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &stmt);
  if (!Report(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_HANDLE_STMT, stmt, sql)) {
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return false;
  }
  SQLSMALLINT columns = 0;
  SQLNumResultCols(stmt, &columns);
  while (SQLFetch(stmt) == SQL_SUCCESS) {
    std::string line;
    // ODBC numbers result columns from 1.
    for (SQLSMALLINT c = 1; c <= columns; ++c) {
      char buf[1024] = {0};
      SQLLEN ind = 0;
      SQLGetData(stmt, c, SQL_C_CHAR, buf, sizeof buf, &ind);
      if (c > 1) line += " | ";
      line += ind == SQL_NULL_DATA ? "NULL" : buf;
    }
    std::cout << line << "\n";
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The program name, DSN, mode and at least one file or query make four. Wrong usage exits with
  // 2, a failed connection or statement with 1.
  if (argc < 4) {
    std::fprintf(stderr, "usage: sqlrun DSN exec FILE... | sqlrun DSN query SQL\n");
    return 2;
  }
  SQLHENV env = SQL_NULL_HENV;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  // The version must be set before a connection handle is allocated on the environment, or the
  // driver manager refuses the allocation.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), SQL_IS_INTEGER);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &g_dbc);
  if (!Report(SQLConnect(g_dbc, (SQLCHAR*)argv[1], SQL_NTS, (SQLCHAR*)"", SQL_NTS, (SQLCHAR*)"", SQL_NTS),
              SQL_HANDLE_DBC, g_dbc, std::string("connect ") + argv[1])) {
    return 1;
  }
  const std::string mode = argv[2];
  bool ok = true;
  if (mode == "exec") {
    for (int i = 3; i < argc; ++i) ok = Exec_File(argv[i]) && ok;
  } else if (mode == "query") {
    ok = Query(argv[3]);
  } else {
    std::fprintf(stderr, "sqlrun: unknown mode %s\n", mode.c_str());
    ok = false;
  }
  // Handles are released from the inside out: a connection must be closed before it is freed, and
  // freed before its environment.
  SQLDisconnect(g_dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, g_dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return ok ? 0 : 1;
}
