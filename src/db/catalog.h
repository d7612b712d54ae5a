#pragma once
// What the target's catalog tells about a table through ODBC: its numeric
// columns and its unique keys. The migrations never ask the catalog
// themselves; the run asks once, before the imports.

#include <string>
#include <string_view>
#include <vector>

namespace wendro::db {

struct Table_Facts {
  bool found = false;
  // Column names as the catalog spells them.
  std::vector<std::string> numeric_columns;
  // The columns of each unique index (a primary key included), in index order.
  std::vector<std::vector<std::string>> unique_keys;
  // The first column of every index, unique or not: what the server can
  // find rows by without reading the whole table.
  std::vector<std::string> index_leads;
};

// Looks the table up on the open connection by its name in any letter case
// (the servers fold unquoted names differently), in the named schema as the
// server stores it whatever the login's search path or current database;
// where the server has no schemas, wherever the connection looks.
Table_Facts Describe_Table(std::string_view schema, std::string_view table);

// Whether one of the unique keys consists of the given columns only (letter
// case aside): a key on fewer of them is stricter and refuses a repeated
// row just as well.
bool Has_Unique_Key_Within(const Table_Facts& facts, const std::vector<std::string>& columns);

// Whether an index of the table begins with the named column (letter case
// aside).
bool Has_Index_Led_By(const Table_Facts& facts, std::string_view column);

// Whether the named column is numeric in facts (letter case aside).
bool Is_Numeric_Column(const Table_Facts& facts, std::string_view column);

}  // namespace wendro::db
