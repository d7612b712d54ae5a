// statement_pause: a preloaded library for the fault tests (Linux only). It
// stops the process that loads it (SIGSTOP) just before the N-th execution
// of a statement whose text holds a given fragment, so that a script can
// do something to the server at exactly that moment (kill it, restart it)
// and then let the process go on (SIGCONT). The statement itself runs
// unchanged afterwards: every fault it then meets is the server's own.
//
//   WENDRO_PAUSE_STATEMENT=<fragment of the statement text>
//   WENDRO_PAUSE_AT=<N>       (1 = the first execution)
//
//   LD_PRELOAD=statement_pause.so WENDRO_PAUSE_STATEMENT="INSERT INTO Zcsystem.Zcs119Msd" WENDRO_PAUSE_AT=201 Wendro ...
//
// It can also make one lookup fail where no driver can be made to fail it
// alone: every execution of a statement whose text holds a fragment (and,
// when a value is given, only while one of its bound parameters holds that
// value) runs a query of a table that does not exist instead, so that the
// server itself refuses it and the tool meets a real diagnostic.
//
//   WENDRO_FAIL_STATEMENT=<fragment of the statement text>
//   WENDRO_FAIL_VALUE=<a parameter's value>   (optional)
#include <dlfcn.h>
#include <signal.h>
#include <sql.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

struct Pause {
  std::string fragment;
  long at = 0;
  long seen = 0;
  std::unordered_map<SQLHSTMT, bool> prepared_matches;

  Pause() {
    const char* fragment_text = std::getenv("WENDRO_PAUSE_STATEMENT");
    const char* at_text = std::getenv("WENDRO_PAUSE_AT");
    if (fragment_text != nullptr && at_text != nullptr) {
      fragment = fragment_text;
      at = std::strtol(at_text, nullptr, 10);
    }
  }
  bool Matches(const SQLCHAR* text, SQLINTEGER length) const {
    if (fragment.empty() || text == nullptr) return false;
    const char* chars = reinterpret_cast<const char*>(text);
    const std::string statement = length == SQL_NTS ? std::string(chars) : std::string(chars, chars + length);
    return statement.find(fragment) != std::string::npos;
  }
  void Count() {
    if (++seen == at) raise(SIGSTOP);
  }
};

Pause& The_Pause() {
  static Pause pause;
  return pause;
}

// What the server is asked instead of a statement that is to fail.
SQLCHAR kRefusedText[] = "SELECT Wendro_Fault FROM Wendro_Fault_No_Such_Table";

struct Bound_Param {
  const char* data = nullptr;
  SQLLEN* length = nullptr;
};

struct Failure {
  std::string fragment;
  std::string value;
  std::unordered_map<SQLHSTMT, bool> prepared_matches;
  std::map<std::pair<SQLHSTMT, SQLUSMALLINT>, Bound_Param> params;

  Failure() {
    if (const char* fragment_text = std::getenv("WENDRO_FAIL_STATEMENT")) fragment = fragment_text;
    if (const char* value_text = std::getenv("WENDRO_FAIL_VALUE")) value = value_text;
  }
  bool Matches(const SQLCHAR* text, SQLINTEGER length) const {
    if (fragment.empty() || text == nullptr) return false;
    const char* chars = reinterpret_cast<const char*>(text);
    const std::string statement = length == SQL_NTS ? std::string(chars) : std::string(chars, chars + length);
    return statement.find(fragment) != std::string::npos;
  }
  bool Holds_Value(SQLHSTMT statement) const {
    if (value.empty()) return true;
    for (auto it = params.lower_bound({statement, 0}); it != params.end() && it->first.first == statement; ++it) {
      const Bound_Param& p = it->second;
      if (p.data == nullptr || p.length == nullptr) continue;
      // The tool binds some texts as terminated ones (SQL_NTS).
      if (*p.length == SQL_NTS && value == p.data) return true;
      if (*p.length < 0) continue;
      if (std::string(p.data, static_cast<std::size_t>(*p.length)) == value) return true;
    }
    return false;
  }
};

Failure& The_Failure() {
  static Failure failure;
  return failure;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using Prepare_Function = SQLRETURN(SQL_API*)(SQLHSTMT, SQLCHAR*, SQLINTEGER);

// Runs the refused text on the statement, its parameters unbound first (the
// text has no markers). The tool frees a statement that failed, so the
// handle is not used with its own text again.
SQLRETURN Refuse(SQLHSTMT statement) {
  static const auto free_statement = Next<SQLRETURN(SQL_API*)(SQLHSTMT, SQLUSMALLINT)>("SQLFreeStmt");
  static const auto exec_direct = Next<Prepare_Function>("SQLExecDirect");
  free_statement(statement, SQL_RESET_PARAMS);
  return exec_direct(statement, kRefusedText, SQL_NTS);
}

// A statement's bindings end with its handle or a reset of its parameters:
// a handle allocated later at the same address starts without them.
void Forget_Bindings(SQLHSTMT statement) {
  auto& params = The_Failure().params;
  params.erase(params.lower_bound({statement, 0}), params.upper_bound({statement, 0xFFFF}));
}

}  // namespace

extern "C" {

SQLRETURN SQL_API SQLPrepare(SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length) {
  static const auto next = Next<Prepare_Function>("SQLPrepare");
  The_Pause().prepared_matches[statement] = The_Pause().Matches(text, length);
  The_Failure().prepared_matches[statement] = The_Failure().Matches(text, length);
  return next(statement, text, length);
}

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT statement, SQLUSMALLINT number, SQLSMALLINT io_type,
                                   SQLSMALLINT value_type, SQLSMALLINT parameter_type, SQLULEN column_size,
                                   SQLSMALLINT digits, SQLPOINTER value, SQLLEN buffer_length, SQLLEN* length) {
  static const auto next = Next<SQLRETURN(SQL_API*)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT,
                                                    SQLULEN, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*)>(
      "SQLBindParameter");
  if (!The_Failure().value.empty()) {
    The_Failure().params[{statement, number}] = Bound_Param{static_cast<const char*>(value), length};
  }
  return next(statement, number, io_type, value_type, parameter_type, column_size, digits, value, buffer_length,
              length);
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT statement, SQLUSMALLINT option) {
  static const auto next = Next<SQLRETURN(SQL_API*)(SQLHSTMT, SQLUSMALLINT)>("SQLFreeStmt");
  if (option == SQL_RESET_PARAMS || option == SQL_DROP) Forget_Bindings(statement);
  return next(statement, option);
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  static const auto next = Next<SQLRETURN(SQL_API*)(SQLSMALLINT, SQLHANDLE)>("SQLFreeHandle");
  if (type == SQL_HANDLE_STMT) {
    Forget_Bindings(handle);
    The_Failure().prepared_matches.erase(handle);
    The_Pause().prepared_matches.erase(handle);
  }
  return next(type, handle);
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT statement) {
  static const auto next = Next<SQLRETURN(SQL_API*)(SQLHSTMT)>("SQLExecute");
  const auto known = The_Pause().prepared_matches.find(statement);
  if (known != The_Pause().prepared_matches.end() && known->second) The_Pause().Count();
  const auto failing = The_Failure().prepared_matches.find(statement);
  if (failing != The_Failure().prepared_matches.end() && failing->second && The_Failure().Holds_Value(statement)) {
    return Refuse(statement);
  }
  return next(statement);
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length) {
  static const auto next = Next<Prepare_Function>("SQLExecDirect");
  if (The_Pause().Matches(text, length)) The_Pause().Count();
  if (The_Failure().Matches(text, length) && The_Failure().Holds_Value(statement)) return Refuse(statement);
  return next(statement, text, length);
}

}  // extern "C"
