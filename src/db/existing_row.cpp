#include "db/existing_row.h"

#include <algorithm>
#include <array>
#include <map>

#include "db/session.h"
#include "db/statement.h"

namespace wendro::db {
namespace {

}  // namespace

// What the catalog told of the target's tables on the session's connection.
struct Target_Table_State {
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

std::string_view Right_Trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A decimal number's value for comparing: sign, digits without leading
// zeros, and a fraction without trailing zeros. False for anything else.
bool Number_Form(std::string_view text, std::string& form) {
  text = Right_Trimmed(text);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  form.clear();
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    if (text.front() == '-') form += '-';
    text.remove_prefix(1);
  }
  const std::size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  if (whole.empty() && fraction.empty()) return false;
  auto digits = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(whole) || !digits(fraction)) return false;
  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  form.append(whole.empty() ? "0" : whole);
  if (!fraction.empty()) form.append(".").append(fraction);
  if (form == "-0") form = "0";
  return true;
}

bool Same_Value(std::string_view written, std::string_view found, bool numeric) {
  written = Right_Trimmed(written);
  found = Right_Trimmed(found);
  if (written == found) return true;
  if (!numeric) return false;
  std::string a;
  std::string b;
  return Number_Form(written, a) && Number_Form(found, b) && a == b;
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
    if (!Same_Value(record.View(column.field), value, numeric(column.name))) {
      differing.push_back({column.name, std::string(record.View(column.field)), std::string(value)});
    }
  }
  if (with_tenant) {
    const std::string_view tenant[] = {tenant_code, tenant_number};
    for (int i = 0; i < 2; ++i) {
      const std::string_view value = found.View(slot++);
      if (!Same_Value(tenant[i], value, numeric(shape.tenant_columns[i]))) {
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
