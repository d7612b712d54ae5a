#include "db/census.h"

#include <string>

#include "db/connection.h"
#include "db/record.h"
#include "db/statement.h"
#include "db/text.h"

namespace wendro::db {

long long Count_Rows(std::string_view table) {
  static constexpr FieldSpec kCountField[] = {{"rows", 24}};
  Record count(kCountField);
  std::string text = "SELECT COUNT(*) FROM ";
  if (SchemaQualified()) text += "ZCSYSTEM.";
  text += table;
  if (Query_Row("SQL_Count_Rows", text, {}, count) != 0) return -1;
  return Decimal_Value(count.View(0));
}

void Count_Held(log::account::Source table) {
  const long long rows = Count_Rows(log::account::Source_Name(table));
  if (rows >= 0) log::account::Held(table, rows);
}

}  // namespace wendro::db
