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
#include <dlfcn.h>
#include <signal.h>
#include <sql.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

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

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

SQLRETURN SQL_API SQLPrepare(SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length) {
  static const auto next = Next<SQLRETURN(SQL_API*)(SQLHSTMT, SQLCHAR*, SQLINTEGER)>("SQLPrepare");
  The_Pause().prepared_matches[statement] = The_Pause().Matches(text, length);
  return next(statement, text, length);
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT statement) {
  static const auto next = Next<SQLRETURN(SQL_API*)(SQLHSTMT)>("SQLExecute");
  const auto known = The_Pause().prepared_matches.find(statement);
  if (known != The_Pause().prepared_matches.end() && known->second) The_Pause().Count();
  return next(statement);
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length) {
  static const auto next = Next<SQLRETURN(SQL_API*)(SQLHSTMT, SQLCHAR*, SQLINTEGER)>("SQLExecDirect");
  if (The_Pause().Matches(text, length)) The_Pause().Count();
  return next(statement, text, length);
}

}  // extern "C"
