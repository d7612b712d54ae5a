// count_statements: a preloaded library for the benchmark (Linux only). It
// counts the statement executions of the process that loads it (SQLExecute
// and SQLExecDirect, on every connection) and writes the count to the file
// named by WENDRO_COUNT_FILE when the process ends. The calls themselves go
// on unchanged.
//
//   LD_PRELOAD=count_statements.so WENDRO_COUNT_FILE=counts.txt Wendro ...
#include <dlfcn.h>
#include <sql.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

struct Count {
  std::atomic<long long> executions{0};
  ~Count() {
    const char* file = std::getenv("WENDRO_COUNT_FILE");
    if (file == nullptr) return;
    if (std::FILE* out = std::fopen(file, "w")) {
      std::fprintf(out, "%lld\n", executions.load());
      std::fclose(out);
    }
  }
};

Count g_count;

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

SQLRETURN SQL_API SQLExecute(SQLHSTMT statement) {
  static const auto next = Next<SQLRETURN(SQL_API*)(SQLHSTMT)>("SQLExecute");
  ++g_count.executions;
  return next(statement);
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length) {
  static const auto next = Next<SQLRETURN(SQL_API*)(SQLHSTMT, SQLCHAR*, SQLINTEGER)>("SQLExecDirect");
  ++g_count.executions;
  return next(statement, text, length);
}

}  // extern "C"
