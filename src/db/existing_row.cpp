#include "db/existing_row.h"

#include <algorithm>
#include <array>
#include <map>

#include "db/statement.h"
#include "db/text.h"

namespace wendro::db {
namespace {

std::map<std::string, Table_Facts, std::less<>>& Facts() {
  static std::map<std::string, Table_Facts, std::less<>> facts;
  return facts;
}

// The read row: one wide field per column (terminal texts reach 255).
constexpr std::size_t kMaxColumns = 48;
constexpr int kValueWidth = 256;

std::span<const Field_Spec> Wide_Fields() {
  static const std::array<Field_Spec, kMaxColumns> fields = [] {
    std::array<Field_Spec, kMaxColumns> list{};
    for (Field_Spec& field : list) field = Field_Spec{"Value", kValueWidth};
    return list;
  }();
  return fields;
}

std::string Select_Text(const Row_Shape& shape) {
  std::string text = "SELECT " + Column_List(shape.columns);
  if (shape.tenant_columns != nullptr) {
    text += std::string(", ") + shape.tenant_columns[0] + ", " + shape.tenant_columns[1];
  }
  text += std::string(" FROM ") + shape.table + " WHERE ";
  for (std::size_t i = 0; i < shape.key.size(); ++i) {
    if (i > 0) text += " AND ";
    text += std::string(shape.key[i].name) + " = ?";
  }
  if (shape.tenant_columns != nullptr && shape.tenant_in_key) {
    text += std::string(" AND ") + shape.tenant_columns[0] + " = ? AND " + shape.tenant_columns[1] + " = ?";
  }
  return text;
}

}  // namespace

void Know_Target_Table(std::string_view plain_name, const Table_Facts& facts) {
  Facts().insert_or_assign(std::string(plain_name), facts);
}

void Forget_Target_Tables() { Facts().clear(); }

const Table_Facts* Known_Target_Table(std::string_view plain_name) {
  const auto known = Facts().find(plain_name);
  return known == Facts().end() ? nullptr : &known->second;
}

int Compare_With_Target(const Row_Shape& shape, const Record& record, std::string_view tenant_code,
                        std::string_view tenant_number, std::span<const int> skipped,
                        std::vector<Differing>& differing) {
  differing.clear();
  const bool with_tenant = shape.tenant_columns != nullptr;
  const std::size_t selected = shape.columns.size() + (with_tenant ? 2 : 0);
  if (selected > kMaxColumns) return -1;
  Params params;
  for (const Column& column : shape.key) params.Add_Text(record.View(column.field));
  if (with_tenant && shape.tenant_in_key) params.Add_Text(tenant_code).Add_Text(tenant_number);
  // Exactly as many fields as the select has columns: a column bound beyond
  // them fails the statement.
  Record found(Wide_Fields().first(selected));
  const int status = Query_Row("SQL_Vergleich", Select_Text(shape), params, found);
  if (status != 0) return status == kNoData ? kNoData : -1;

  const auto facts = Facts().find(shape.plain_name);
  auto numeric = [&](const char* column) {
    return facts != Facts().end() && Is_Numeric_Column(facts->second, column);
  };
  int slot = 0;
  for (const Column& column : shape.columns) {
    const std::string_view value = found.View(slot++);
    if (std::find(skipped.begin(), skipped.end(), column.field) != skipped.end()) continue;
    if (!Values_Agree(record.View(column.field), value, numeric(column.name))) {
      differing.push_back({column.name, std::string(record.View(column.field)), std::string(value)});
    }
  }
  if (with_tenant) {
    const std::string_view tenant[] = {tenant_code, tenant_number};
    for (int i = 0; i < 2; ++i) {
      const std::string_view value = found.View(slot++);
      if (!Values_Agree(tenant[i], value, numeric(shape.tenant_columns[i]))) {
        differing.push_back({shape.tenant_columns[i], std::string(tenant[i]), std::string(value)});
      }
    }
  }
  return 0;
}

std::vector<std::string> Key_Values(const Row_Shape& shape, const Record& record) {
  std::vector<std::string> values;
  values.reserve(shape.key.size());
  for (const Column& column : shape.key) values.emplace_back(record.View(column.field));
  return values;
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
