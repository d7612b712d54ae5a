#include "verify/table_check.h"

// The SQL texts of the read-back and the keys they bind: every value from a
// row or a transfer file goes in as a parameter.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "db/catalog.h"
#include "db/census.h"
#include "db/columns.h"
#include "db/connection.h"
#include "db/existing_row.h"
#include "db/record.h"
#include "db/statement.h"
#include "db/text.h"
#include "log/account.h"
#include "log/progress.h"

namespace wendro::verify::read_back {

std::string Table_Check::First_Key_Conditions(db::Params& params) const {
  const std::string_view first =
      lines_.empty() ? std::string_view(chunk_.front().key[0]) : lines_.front().record.View(t_.key[0].field);
  if (first.empty()) return std::string(t_.key[0].name) + " IS NULL";
  params.Add_Text(first);
  return std::string(t_.key[0].name) + " = ?";
}

// The keys asked for as a table of rows (slot, key values...), each value
// a parameter: "(SELECT 0 AS w_slot, ? AS w_0 UNION ALL SELECT 1, ? ...) w".
std::string Table_Check::Values_Table(std::size_t rows, std::size_t values) {
  std::string text = "(";
  for (std::size_t r = 0; r < rows; ++r) {
    text += r > 0 ? " UNION ALL SELECT " + std::to_string(r) : std::string("SELECT 0 AS w_slot");
    for (std::size_t v = 0; v < values; ++v) text += r > 0 ? ", ?" : ", ? AS w_" + std::to_string(v);
  }
  return text + ") w";
}

// One text for every batch of the table, so that the server compiles it
// once (kept prepared). Without an index led by the first key column each
// select of a union would read the whole table: there the table is joined
// with the batch's keys instead, which the server does in one pass.
std::string Table_Check::Slot_Text(const std::string& list) const {
  std::string text;
  if (joined_) {
    std::vector<const char*> columns;
    for (const db::Column& k : t_.key) columns.push_back(k.name);
    if (t_.tenant_in_key) columns.insert(columns.end(), {t_.tenant_columns[0], t_.tenant_columns[1]});
    return Joined_Text(list, batch_.size(), columns);
  }
  const std::string conditions = Key_Conditions(nullptr);
  for (std::size_t r = 0; r < batch_.size(); ++r) {
    if (r > 0) text += " UNION ALL ";
    text += "SELECT " + list + ", " + std::to_string(r) + " FROM " + name_ + " WHERE " + conditions;
  }
  return text;
}

// A slice of the table in the order of its rowid, each row's rowid in the
// slot column: the first, or the one after the rowid bound.
std::string Table_Check::Slice_Text(const std::string& list, bool after) const {
  return "SELECT " + list + ", rowid FROM " + name_ + (after ? " WHERE rowid > ?" : "") + " ORDER BY rowid LIMIT " +
         std::to_string(kSliceRows);
}

// The rows under each of rows keys (their values in the columns named),
// each row's slot (which key found it) last.
std::string Table_Check::Joined_Text(const std::string& list, std::size_t rows,
                                     const std::vector<const char*>& columns) const {
  std::string text = "SELECT " + list + ", w.w_slot FROM " + name_ + " JOIN " + Values_Table(rows, columns.size()) +
                     " ON ";
  for (std::size_t v = 0; v < columns.size(); ++v) {
    text += (v > 0 ? " AND " : "") + std::string(columns[v]) + " = w.w_" + std::to_string(v);
  }
  return listed_ ? text + First_Values_Filter(rows) : text;
}

// The first key values of a join once more, as a list the table's rows
// are sifted by before the join: MariaDB joins a table without an index
// by comparing each row with every row of the other (a block nested loop),
// but looks a row's value up in a list of constants in one go. The join
// still decides which rows each value finds. PostgreSQL joins by a hash
// of the values, and the list would only cost it a second look at each
// row.
std::string Table_Check::First_Values_Filter(std::size_t values) const {
  std::string text = std::string(" WHERE ") + t_.key[0].name + " IN (";
  for (std::size_t v = 0; v < values; ++v) text += v > 0 ? ", ?" : "?";
  return text + ")";
}

// Rows come packed from SQLite and PostgreSQL where every column is a text
// or an exact number. PostgreSQL's json_build_array takes at most 100
// arguments; a server without the function refuses the packed query,
// tried once here.
void Table_Check::Choose_Packed_Rows(const std::vector<short>& types) {
  const db::Server server = db::Connected_Server();
  if (server != db::Server::Sqlite && server != db::Server::Postgres) return;
  if (types.size() + 1 != fetch_fields_.size() || types.size() >= 100) return;
  if (!std::all_of(types.begin(), types.end(), Packs_As_Text)) return;
  const bool sqlite = server == db::Server::Sqlite;
  const std::string list = Packed_List(sqlite);
  separator_ = sqlite ? "," : ", ";
  packed_list_ = list;
  packed_select_ = "SELECT " + list + " FROM " + name_ + " WHERE ";
  packed_ = db::Column_Types(packed_select_ + "1 = 0").size() == 1;
  if (packed_) packed_slot_text_ = Slot_Text(list);
}

// The values of the select list as one JSON array of texts, which the
// server writes in one go; each value goes in as the text the driver would
// give (an integer or a real as its digits, a text that holds bytes as
// those bytes).
std::string Table_Check::Packed_List(bool sqlite) const {
  std::string arguments;
  for (std::size_t i = 0; i + 1 < fetch_fields_.size(); ++i) {
    if (i > 0) arguments += ", ";
    arguments += std::string("CAST(") + fetch_fields_[i].name + " AS TEXT)";
  }
  return std::string(sqlite ? "json_array(" : "json_build_array(") + arguments + ")";
}

// The conditions that find one row by its key, an empty key value (written
// as NULL) by IS NULL; row nullptr: a marker for every key value.
std::string Table_Check::Key_Conditions(const Expected_Row* row) const {
  std::string text;
  auto condition = [&](const char* column, bool is_null) {
    if (!text.empty()) text += " AND ";
    text += column;
    text += is_null ? " IS NULL" : " = ?";
  };
  for (std::size_t i = 0; i < t_.key.size(); ++i) condition(t_.key[i].name, row != nullptr && row->key[i].empty());
  if (t_.tenant_in_key) {
    condition(t_.tenant_columns[0], false);
    condition(t_.tenant_columns[1], false);
  }
  return text;
}

// The key's bytes as written: the server compares them as it compares.
void Table_Check::Bind_Key(db::Params& params, const Expected_Row& row) const {
  for (const std::string& value : row.key) {
    if (!value.empty()) params.Add_Text(value);
  }
  if (t_.tenant_in_key) {
    const account::Tenant_Key& tenant = account::Tenants()[row.entry.tenant];
    params.Add_Text(tenant.code).Add_Text(tenant.number);
  }
}

}  // namespace wendro::verify::read_back
