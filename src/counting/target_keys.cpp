#include "counting/target_keys.h"

#include <string>
#include <vector>

#include "db/catalog.h"
#include "db/columns.h"
#include "log/codepage.h"
#include "log/run_log.h"

namespace wendro::counting {
namespace {

namespace account = log::account;
using account::Target;

// What a second run does to a target table without the key its rows have.
struct Second_Run {
  account::Target table;
  const char* text;
};
constexpr Second_Run kSecondRuns[] = {
    // A terminal with a grid place is found by its place and updated; only
    // one without a place is inserted again.
    {Target::Zcs1140Trm,
     "ein zweiter Lauf ändert an jedem Terminal mit Rasterplatz nur TrmTas und TrmSal und fügt jedes Terminal ohne "
     "Rasterplatz noch einmal ein"},
    {Target::Zcs401Zls, "ein zweiter Lauf fügt jeden Leser noch einmal ein, statt ihn zu aktualisieren"},
    {Target::Zcs119Mst, "ein zweiter Lauf fügt jeden Saldotabellenkopf noch einmal ein"},
    {Target::Zcs119Msd, "ein zweiter Lauf fügt jede Saldoposition noch einmal ein, mit neuer Uvw-Nummer"},
    {Target::Zcs110Ttb, "ein zweiter Lauf fügt jeden Tastaturtabellenkopf noch einmal ein"},
    {Target::Zcs112Tta, "ein zweiter Lauf fügt jede Taste noch einmal ein"},
};

const char* Second_Run_Text(account::Target table) {
  for (const Second_Run& second_run : kSecondRuns) {
    if (second_run.table == table) return second_run.text;
  }
  return "";
}

std::vector<std::string> Key_Columns(const db::Row_Shape& shape) {
  std::vector<std::string> columns;
  for (const db::Column& column : shape.key) columns.emplace_back(column.name);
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

void Check_Target_Key(const Keyed_Table& table) {
  const char* name = account::Target_Name(table.table);
  const db::Table_Facts facts = db::Describe_Table("ZCSYSTEM", name);
  // A table the catalog does not show is left to the inserts, whose
  // failures name every record.
  if (!facts.found) return;
  db::Know_Target_Table(name, facts);
  const std::vector<std::string> columns = Key_Columns(table.shape);
  if (db::Has_Unique_Key_Within(facts, columns)) return;
  const std::string listed = Joined(columns);
  const char* second_run = Second_Run_Text(table.table);
  account::Key_Missing(table.table, listed, second_run);
  log::Log_Printf("Zieltabelle %s ohne eindeutigen Schlüssel (%s): %s.", name, listed.c_str(),
                  log::Own_Text(second_run).c_str());
}

}  // namespace

void Check_Target_Keys(std::initializer_list<std::span<const Keyed_Table>> imports) {
  db::Forget_Target_Tables();
  for (std::span<const Keyed_Table> tables : imports) {
    for (const Keyed_Table& table : tables) Check_Target_Key(table);
  }
}

}  // namespace wendro::counting
