/*
 * Fetches the row a target table holds under a record's key and lists the columns whose values
 * differ from those of the record. The catalog facts stored beforehand belong to the session in
 * use and decide which columns are compared as numbers. The select text, its parameters and the
 * read row are matched purely by position, so the three must keep the same column order.
 */
#include "db/existing_row.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <map>

#include "db/session.h"
#include "db/statement.h"
#include "db/text.h"

namespace wendro::db {

// What the catalog told of the target's tables on the session's connection.
struct Target_Table_State {
  // The transparent comparator lets find take a string_view without building a string.
  std::map<std::string, Table_Facts, std::less<>> facts;
};
Target_Table_State* New_Target_Table_State() { return new Target_Table_State(); }
void Session_Part_Deleter::operator()(Target_Table_State* part) const { delete part; }

namespace {

std::map<std::string, Table_Facts, std::less<>>& Facts() { return Session::In_Use().Target_Tables().facts; }

// The read row: one wide field per column (terminal texts reach 255).
constexpr std::size_t kMaxColumns = 48;
constexpr int kValueWidth = 256;

std::span<const Field_Spec> Wide_Fields() {
  // Static because a Record keeps only a span of its field list, which must outlive it.
  static const std::array<Field_Spec, kMaxColumns> fields = [] {
    std::array<Field_Spec, kMaxColumns> list{};
    for (Field_Spec& field : list) field = Field_Spec{"Value", kValueWidth};
    return list;
  }();
  return fields;
}

// Markers follow the key columns, then the two tenant columns if they belong to the key;
// Compare_With_Target adds its parameters in this order. Tenant columns outside the key are still
// selected, so they are compared rather than searched by.
std::string Select_Text(const Target_Table& table) {
  std::string text = "SELECT " + Column_List(table.columns);
  if (table.tenant_columns != nullptr) {
    text += std::string(", ") + table.tenant_columns[0] + ", " + table.tenant_columns[1];
  }
  text += " FROM " + Import_Name(table) + " WHERE ";
  for (std::size_t i = 0; i < table.key.size(); ++i) {
    if (i > 0) text += " AND ";
    text += std::string(table.key[i].name) + " = ?";
  }
  if (table.tenant_columns != nullptr && table.tenant_in_key) {
    text += std::string(" AND ") + table.tenant_columns[0] + " = ? AND " + table.tenant_columns[1] + " = ?";
  }
  return text;
}

}  // namespace

void Know_Target_Table(std::string_view plain_name, const Table_Facts& facts) {
  Facts().insert_or_assign(std::string(plain_name), facts);
}

void Forget_Target_Tables() { Facts().clear(); }

// The pointer leads into the session's map: it ends with Forget_Target_Tables or the session, and
// storing the table's facts again changes what it shows.
const Table_Facts* Known_Target_Table(std::string_view plain_name) {
  const auto known = Facts().find(plain_name);
  return known == Facts().end() ? nullptr : &known->second;
}

int Compare_With_Target(const Target_Table& table, const Record& record, std::string_view tenant_code,
                        std::string_view tenant_number, std::span<const int> skipped,
                        std::vector<Differing>& differing) {
  assert(Laid_Out_As(table, record));
  differing.clear();
  const bool with_tenant = table.tenant_columns != nullptr;
  const std::size_t selected = table.columns.size() + (with_tenant ? 2 : 0);
  // With tenant columns, 46 table columns make 48 and pass; 47 make 49 and return -1 before any
  // query.
  if (selected > kMaxColumns) return -1;
  Params params;
  for (const Column& column : table.key) params.Add_Text(record.View(column.field));
  if (with_tenant && table.tenant_in_key) params.Add_Text(tenant_code).Add_Text(tenant_number);
  // Exactly as many fields as the select has columns: a column bound beyond
  // them fails the statement.
  Record found(Wide_Fields().first(selected));
  const int status = Query_Row("SQL_Vergleich", Select_Text(table), params, found);
  if (status != 0) return status == kNoData ? kNoData : -1;

  const auto facts = Facts().find(std::string_view(Plain_Name(table)));
  auto numeric = [&](const char* column) {
    return facts != Facts().end() && Is_Numeric_Column(facts->second, column);
  };
  int slot = 0;
  for (const Column& column : table.columns) {
    // The slot advances before the skip test, since a skipped column was selected too. With the
    // second of three columns skipped, the third is still read from slot 2.
    const std::string_view value = found.View(slot++);
    if (std::find(skipped.begin(), skipped.end(), column.field) != skipped.end()) continue;
    if (!Values_Agree(record.View(column.field), value, numeric(column.name))) {
      differing.push_back({column.name, std::string(record.View(column.field)), std::string(value)});
    }
  }
  if (with_tenant) {
    const std::string_view tenant[] = {tenant_code, tenant_number};
    // The slot runs on from the table's columns: after five of them the tenant values are in slots
    // 5 and 6. The skipped list does not apply here.
    for (int i = 0; i < 2; ++i) {
      const std::string_view value = found.View(slot++);
      if (!Values_Agree(tenant[i], value, numeric(table.tenant_columns[i]))) {
        differing.push_back({table.tenant_columns[i], std::string(tenant[i]), std::string(value)});
      }
    }
  }
  return 0;
}

std::string Column_Names(const std::vector<Differing>& differing) {
  std::string names;
  for (const Differing& d : differing) {
    if (!names.empty()) names += ", ";
    names += d.column;
  }
  return names;
}

}  // namespace wendro::db
