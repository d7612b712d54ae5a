/*
 * Turns a table description into the names, insert statement and key values used for its rows.
 * Insert_Text and Insert_Row walk the same description and must agree on marker order: the table's
 * columns first, then the tenant pair. The text depends on the description alone, so one text
 * serves many records, while Insert_Row reads the current tenant at each call.
 */
#include "db/target_table.h"

#include "db/tenant.h"

namespace wendro::db {

std::string Import_Name(const Target_Table& table) { return std::string("Zcsystem.") + Plain_Name(table); }

const char* Plain_Name(const Target_Table& table) { return log::account::Target_Name(table.target); }

std::string Record_Name(const Target_Table& table, const Record& record) {
  assert(Laid_Out_As(table, record));
  const Record_Naming& naming = table.naming;
  std::string name = std::string(naming.label) + " " + record.Text(naming.key);
  if (naming.number != kNoField) name.append(naming.separator).append(record.View(naming.number));
  return name;
}

bool Belongs(const Target_Table& table, const std::vector<std::string>& fields) {
  // Without line kinds every line belongs, even an empty one; otherwise fields needs at least one
  // entry, since fields[0] is read unchecked.
  if (table.line_kinds.empty()) return true;
  for (const char* kind : table.line_kinds) {
    if (fields[0] == kind) return true;
  }
  return false;
}

std::string Insert_Text(const Target_Table& table) {
  std::string columns = Column_List(table.columns);
  // Constants get no marker: three columns, the tenant pair and one constant give five markers,
  // then the constant's value.
  std::string values = Markers(table.columns.size() + (table.tenant_columns != nullptr ? 2 : 0));
  if (table.tenant_columns != nullptr) {
    columns = columns + ", " + table.tenant_columns[0] + ", " + table.tenant_columns[1];
  }
  for (const Constant_Column& constant : table.constants) {
    columns = columns + ", " + constant.name;
    // The value becomes SQL text as it stands, so a string constant must carry its own quotes.
    values = values + ", " + constant.value;
  }
  return "INSERT INTO " + Import_Name(table) + " (" + columns + ") VALUES (" + values + ")";
}

int Insert_Row(const char* operation, const std::string& text, const Target_Table& table, const Record& record,
               const Execute_Options& options) {
  assert(Laid_Out_As(table, record));
  Params params;
  Add_Columns(params, record, table.columns);
  if (table.tenant_columns != nullptr) params.Add_Text(Tenant_Code()).Add_Text(Tenant_Number());
  return Execute(operation, text, params, options);
}

std::vector<std::string> Key_Values(const Target_Table& table, const Record& record) {
  assert(Laid_Out_As(table, record));
  std::vector<std::string> values;
  values.reserve(table.key.size());
  // Copies, so they outlive changes to the record; tenant values are left out even when
  // tenant_in_key is set.
  for (const Column& column : table.key) values.emplace_back(record.View(column.field));
  return values;
}

}  // namespace wendro::db
