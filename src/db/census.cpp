/*
 * Runs side queries on short-lived ODBC statements and turns their answers into plain values. Each
 * query function makes its own Quiet_Statement, prepares the text, executes it and reads either
 * the first row's values or the column descriptions; the handle is freed when the function
 * returns. Count_Rows builds on Counts, and Numeric_Columns on Column_Types. A failed prepare or
 * execution comes back as nullopt or an empty vector, without a message.
 */
#include "db/census.h"

#include <charconv>
#include <utility>

#include "db/connection.h"
#include "db/odbc.h"

namespace wendro::db {
namespace {

// A statement handle of the connection, freed when it goes.
class Quiet_Statement {
 public:
  Quiet_Statement() {
    // A failure here leaves the null handle, which Prepare tests, so a caller needs to check only
    // Prepare.
    if (Connection_Handle() == SQL_NULL_HDBC ||
        !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, Connection_Handle(), &handle_))) {
      handle_ = SQL_NULL_HSTMT;
    }
    Apply_Timeout(handle_);
  }
  ~Quiet_Statement() {
    if (handle_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, handle_);
  }
  Quiet_Statement(const Quiet_Statement&) = delete;
  Quiet_Statement& operator=(const Quiet_Statement&) = delete;

  bool Prepare(std::string_view text) {
    // SQLPrepare takes a non-const text, zero-terminated because of SQL_NTS; a string_view
    // promises neither.
    std::string copy(text);
    return handle_ != SQL_NULL_HSTMT &&
           SQL_SUCCEEDED(SQLPrepare(handle_, reinterpret_cast<SQLCHAR*>(copy.data()), SQL_NTS));
  }
  // The columns of the first row, as texts.
  std::optional<std::vector<std::string>> First_Row() {
    SQLSMALLINT columns = 0;
    // A result without rows ends here too: SQLFetch then returns SQL_NO_DATA, which SQL_SUCCEEDED
    // does not accept.
    if (!SQL_SUCCEEDED(SQLExecute(handle_)) || !SQL_SUCCEEDED(SQLNumResultCols(handle_, &columns)) ||
        !SQL_SUCCEEDED(SQLFetch(handle_))) {
      return std::nullopt;
    }
    std::vector<std::string> row;
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(columns); ++i) {
      char buffer[256] = {0};
      SQLLEN length = 0;
      if (!SQL_SUCCEEDED(SQLGetData(handle_, i, SQL_C_CHAR, buffer, sizeof buffer, &length))) return std::nullopt;
      buffer[sizeof buffer - 1] = '\0';
      // NULL becomes an empty text, so Quiet_Text's caller cannot tell the two apart, and Counts
      // rejects the row.
      row.emplace_back(length == SQL_NULL_DATA ? "" : buffer);
    }
    return row;
  }
  SQLHSTMT Get() const { return handle_; }

 private:
  SQLHSTMT handle_ = SQL_NULL_HSTMT;
};

}  // namespace

bool Is_Numeric_Type(long type) {
  switch (type) {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
    case SQL_BIGINT:
    case SQL_TINYINT:
      return true;
    default:
      return false;
  }
}

std::optional<std::string> Quiet_Text(std::string_view query) {
  Quiet_Statement statement;
  if (!statement.Prepare(query)) return std::nullopt;
  std::optional<std::vector<std::string>> row = statement.First_Row();
  if (!row || row->empty()) return std::nullopt;
  return std::move(row->front());
}

std::vector<long long> Counts(std::string_view query) {
  Quiet_Statement statement;
  if (!statement.Prepare(query)) return {};
  const std::optional<std::vector<std::string>> row = statement.First_Row();
  if (!row) return {};
  std::vector<long long> counts;
  for (const std::string& text : *row) {
    long long n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    // One bad column discards the whole row: "12" counts as 12, while "12.0" stops at the point
    // and gives an empty result.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
    counts.push_back(n);
  }
  return counts;
}

std::optional<long long> Count_Rows(std::string_view table) {
  std::string text = "SELECT COUNT(*) FROM ";
  if (SchemaQualified()) text += "ZCSYSTEM.";
  text += table;
  const std::vector<long long> count = Counts(text);
  // COUNT(*) gives exactly one column; an empty vector here means that the query failed or its
  // value was not a whole number.
  if (count.size() != 1) return std::nullopt;
  return count.front();
}

std::vector<short> Column_Types(std::string_view query) {
  Quiet_Statement statement;
  std::vector<short> types;
  // Described after an execution: psqlODBC describes a statement only
  // prepared by running it on the side, and loses what that allocates.
  if (!statement.Prepare(query) || !SQL_SUCCEEDED(SQLExecute(statement.Get()))) return types;
  SQLSMALLINT columns = 0;
  if (!SQL_SUCCEEDED(SQLNumResultCols(statement.Get(), &columns))) return types;
  for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(columns); ++i) {
    SQLCHAR name[128];
    SQLSMALLINT name_length = 0;
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = 0;
    if (!SQL_SUCCEEDED(SQLDescribeCol(statement.Get(), i, name, sizeof name, &name_length, &type, &size, &digits,
                                      &nullable))) {
      // The failed column keeps its place, so that types[i - 1] still belongs to result column i.
      type = SQL_UNKNOWN_TYPE;
    }
    types.push_back(type);
  }
  return types;
}

std::vector<bool> Numeric_Columns(std::string_view query) {
  std::vector<bool> numeric;
  for (short type : Column_Types(query)) numeric.push_back(Is_Numeric_Type(type));
  return numeric;
}

}  // namespace wendro::db
