/*
 * Compares the key each target table is described with against the unique keys in the target's
 * catalog, and reports a table lacking one to the account and the run log. Nothing is returned, so
 * a missing key is only reported.
 */
#include "counting/target_keys.h"

#include <string>
#include <vector>

#include "db/catalog.h"
#include "db/columns.h"
#include "db/existing_row.h"
#include "log/account.h"
#include "log/codepage.h"
#include "log/run_log.h"

namespace wendro::counting {
namespace {

namespace account = log::account;

std::vector<std::string> Key_Columns(const db::Target_Table& shape) {
  std::vector<std::string> columns;
  for (const db::Column& column : shape.key) columns.emplace_back(column.name);
  // Tenant columns join as a pair, after the table's own: key A with tenant columns B and C gives
  // A, B, C.
  if (shape.tenant_columns != nullptr && shape.tenant_in_key) {
    columns.emplace_back(shape.tenant_columns[0]);
    columns.emplace_back(shape.tenant_columns[1]);
  }
  return columns;
}

std::string Joined(const std::vector<std::string>& columns) {
  std::string text;
  for (const std::string& column : columns) text += (text.empty() ? "" : ", ") + column;
  return text;
}

void Check_Target_Key(const db::Target_Table& table) {
  const char* name = db::Plain_Name(table);
  const db::Table_Facts facts = db::Describe_Table("ZCSYSTEM", name);
  // A table the catalog does not show is left to the inserts, whose
  // failures name every record.
  if (!facts.found) return;
  // Kept before the key is judged, so that a table without one is known too.
  db::Know_Target_Table(name, facts);
  const std::vector<std::string> columns = Key_Columns(table);
  // A unique key on only some of these columns also refuses a repeated row, which agrees in all of
  // them.
  if (db::Has_Unique_Key_Within(facts, columns)) return;
  const std::string listed = Joined(columns);
  const char* second_run = table.second_run;
  account::Key_Missing(table.target, listed, second_run);
  log::Log_Printf("Zieltabelle %s ohne eindeutigen Schlüssel (%s): %s.", name, listed.c_str(),
                  log::Own_Text(second_run).c_str());
}

}  // namespace

void Check_Target_Keys(std::initializer_list<std::span<const db::Target_Table* const>> imports) {
  // Done once, ahead of both loops: inside them it would drop the facts of tables already checked.
  db::Forget_Target_Tables();
  for (std::span<const db::Target_Table* const> tables : imports) {
    for (const db::Target_Table* table : tables) Check_Target_Key(*table);
  }
}

}  // namespace wendro::counting
