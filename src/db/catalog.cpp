#include "db/catalog.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "db/census.h"
#include "db/connection.h"
#include "db/odbc.h"
#include "db/text.h"

namespace wendro::db {
namespace {

// A catalog statement of its own, freed when it goes.
class Catalog_Statement {
 public:
  Catalog_Statement() {
    if (SQLAllocHandle(SQL_HANDLE_STMT, Connection_Handle(), &handle_) == SQL_ERROR) handle_ = SQL_NULL_HSTMT;
    Apply_Timeout(handle_);
  }
  Catalog_Statement(const Catalog_Statement&) = delete;
  Catalog_Statement& operator=(const Catalog_Statement&) = delete;
  ~Catalog_Statement() {
    if (handle_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, handle_);
  }
  SQLHSTMT Get() const { return handle_; }
  bool Usable() const { return handle_ != SQL_NULL_HSTMT; }

  // Column n of the current row as text; empty for NULL.
  std::string Text(SQLUSMALLINT n) const {
    char buffer[256] = {0};
    SQLLEN length = 0;
    const SQLRETURN rc = SQLGetData(handle_, n, SQL_C_CHAR, buffer, sizeof buffer, &length);
    if (!SQL_SUCCEEDED(rc) || length == SQL_NULL_DATA) return {};
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
  }
  // Gives -1 for NULL or a failed read. That is no numeric type code and differs from
  // SQL_TABLE_STAT and SQL_FALSE, both 0, so an unread number makes no column numeric and no index
  // unique.
  long Number(SQLUSMALLINT n) const {
    SQLINTEGER value = 0;
    SQLLEN length = 0;
    const SQLRETURN rc = SQLGetData(handle_, n, SQL_C_SLONG, &value, 0, &length);
    if (!SQL_SUCCEEDED(rc) || length == SQL_NULL_DATA) return -1;
    return value;
  }

 private:
  SQLHSTMT handle_ = SQL_NULL_HSTMT;
};

std::string Cased(std::string_view name, int (*change)(int)) {
  std::string out(name);
  // Without the cast, a byte above 127 could reach tolower or toupper as a negative value, which
  // is undefined.
  for (char& c : out) c = static_cast<char>(change(static_cast<unsigned char>(c)));
  return out;
}

SQLCHAR* Chars(std::string& text) { return reinterpret_cast<SQLCHAR*>(text.data()); }

// Where the table lives (catalog, schema, name as the server spells them)
// and its numeric columns, from SQLColumns.
struct Location {
  std::string catalog;
  std::string schema;
  std::string name;
};

// Where SQLColumns is to look: a catalog and a schema as the server stores
// them, empty for any.
struct Scope {
  std::string catalog;
  std::string schema;
};

// A catalog call without a schema sees only PostgreSQL's search path and
// MariaDB's current database, which a login or a data source need not
// have; the tool's own statements name the schema, so the lookup does too.
// PostgreSQL keeps unquoted names in lower case; for MariaDB a schema is a
// database, stored in lower case where the server folds names and as
// written where it does not; a table of that name elsewhere is not the one
// the tool writes. SQLite has no schemas (the attached name serves the main
// file): the plain lookup is the only one there, and the last one for a
// server the tool does not tell apart.
std::vector<Scope> Scopes(std::string_view schema) {
  std::vector<Scope> scopes;
  const std::string lower = Cased(schema, [](int c) { return std::tolower(c); });
  switch (Connected_Server()) {
    case Server::Postgres:
      scopes.push_back({"", lower});
      return scopes;
    case Server::Mariadb:
      scopes.push_back({lower, ""});
      if (lower != schema) scopes.push_back({std::string(schema), ""});
      return scopes;
    case Server::Other:
      if (!schema.empty()) scopes.push_back({"", std::string(schema)});
      break;
    case Server::Sqlite:
      break;
  }
  scopes.push_back({});
  return scopes;
}

bool Find_Columns(std::string_view wanted_schema, Scope scope, std::string name, Location& where,
                  Table_Facts& facts) {
  Catalog_Statement statement;
  if (!statement.Usable()) return false;
  auto part = [](std::string& text) { return text.empty() ? nullptr : Chars(text); };
  auto length = [](const std::string& text) -> SQLSMALLINT { return text.empty() ? 0 : SQL_NTS; };
  if (!SQL_SUCCEEDED(SQLColumns(statement.Get(), part(scope.catalog), length(scope.catalog), part(scope.schema),
                                length(scope.schema), Chars(name), SQL_NTS, nullptr, 0))) {
    return false;
  }
  std::vector<std::pair<Location, std::string>> numeric;
  bool any = false;
  while (SQL_SUCCEEDED(SQLFetch(statement.Get()))) {
    Location row{statement.Text(1), statement.Text(2), statement.Text(3)};
    const bool preferred = Same_Name(row.schema, wanted_schema) || Same_Name(row.catalog, wanted_schema);
    if (!any || (preferred && !(Same_Name(where.schema, wanted_schema) || Same_Name(where.catalog, wanted_schema)))) {
      where = row;
      any = true;
    }
    if (Is_Numeric_Type(statement.Number(5))) numeric.emplace_back(row, statement.Text(4));
  }
  if (!any) return false;
  for (const auto& [row, column] : numeric) {
    if (row.catalog == where.catalog && row.schema == where.schema && row.name == where.name) {
      facts.numeric_columns.push_back(column);
    }
  }
  return true;
}

void Read_Unique_Keys(Location& where, Table_Facts& facts) {
  Catalog_Statement statement;
  if (!statement.Usable()) return;
  auto part = [](std::string& text) { return text.empty() ? nullptr : Chars(text); };
  if (!SQL_SUCCEEDED(SQLStatistics(statement.Get(), part(where.catalog), where.catalog.empty() ? 0 : SQL_NTS,
                                   part(where.schema), where.schema.empty() ? 0 : SQL_NTS, Chars(where.name), SQL_NTS,
                                   SQL_INDEX_ALL, SQL_QUICK))) {
    return;
  }
  std::vector<std::string> index_names;
  while (SQL_SUCCEEDED(SQLFetch(statement.Get()))) {
    if (statement.Number(7) == SQL_TABLE_STAT) continue;
    const std::string index = statement.Text(6);
    const std::string column = statement.Text(9);
    if (statement.Number(8) == 1) facts.index_leads.push_back(column);  // ORDINAL_POSITION
    if (statement.Number(4) != SQL_FALSE) continue;                      // NON_UNIQUE
    const auto known = std::find(index_names.begin(), index_names.end(), index);
    if (known == index_names.end()) {
      index_names.push_back(index);
      facts.unique_keys.push_back({column});
    } else {
      facts.unique_keys[static_cast<std::size_t>(known - index_names.begin())].push_back(column);
    }
  }
}

}  // namespace

Table_Facts Describe_Table(std::string_view schema, std::string_view table) {
  Table_Facts facts;
  Location where;
  for (const Scope& scope : Scopes(schema)) {
    for (int (*change)(int) : {+[](int c) { return c; }, +[](int c) { return std::tolower(c); },
                               +[](int c) { return std::toupper(c); }}) {
      if (Find_Columns(schema, scope, Cased(table, change), where, facts)) {
        facts.found = true;
        break;
      }
    }
    if (facts.found) break;
  }
  if (facts.found) Read_Unique_Keys(where, facts);
  return facts;
}

bool Has_Unique_Key_Within(const Table_Facts& facts, const std::vector<std::string>& columns) {
  return std::any_of(facts.unique_keys.begin(), facts.unique_keys.end(), [&](const std::vector<std::string>& key) {
    // all_of holds for an empty list, so an empty key is ruled out first. Given A, B, C, a key on
    // A, B passes and one on A, D fails.
    return !key.empty() && std::all_of(key.begin(), key.end(), [&](const std::string& part) {
      return std::any_of(columns.begin(), columns.end(), [&](const std::string& c) { return Same_Name(c, part); });
    });
  });
}

bool Has_Index_Led_By(const Table_Facts& facts, std::string_view column) {
  return std::any_of(facts.index_leads.begin(), facts.index_leads.end(),
                     [&](const std::string& c) { return Same_Name(c, column); });
}

bool Is_Numeric_Column(const Table_Facts& facts, std::string_view column) {
  return std::any_of(facts.numeric_columns.begin(), facts.numeric_columns.end(),
                     [&](const std::string& c) { return Same_Name(c, column); });
}

}  // namespace wendro::db
