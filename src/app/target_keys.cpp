/*
 * Asks the target's catalog for each listed table's unique keys and reports the tables that lack
 * the key their rows have. Check_Target_Keys walks kKeyedTables, hands the facts found to
 * db::Know_Target_Table and compares the table's keys with the columns that Key_Columns puts
 * together. A table without a fitting key is named in the account and in the run log, with the
 * consequence text of its entry. The check returns nothing and stops nothing itself.
 */
#include "app/target_keys.h"

#include <span>
#include <string>
#include <vector>

#include "balances/balance_records.h"
#include "db/catalog.h"
#include "db/columns.h"
#include "db/existing_row.h"
#include "keyboards/keyboard_records.h"
#include "log/account.h"
#include "log/codepage.h"
#include "log/run_log.h"
#include "terminals/terminal_records.h"

namespace wendro::app {
namespace {

namespace account = log::account;

struct Keyed_Table {
  account::Target table;
  std::span<const db::Column> key;
  const char* const* tenant_columns;  // part of the key; nullptr: none
  // German text that goes to the account as it stands, but through log::Own_Text for the run log.
  const char* consequence;
};

const Keyed_Table kKeyedTables[] = {
    {account::Target::Zcs1140Trm, terminals::kTerminalKeyColumns, nullptr,
     "ein zweiter Lauf fügt jedes Terminal noch einmal ein, statt es zu aktualisieren"},
    {account::Target::Zcs401Zls, terminals::kReaderKeyColumns, nullptr,
     "ein zweiter Lauf fügt jeden Leser noch einmal ein, statt ihn zu aktualisieren"},
    {account::Target::Zcs119Mst, balances::kHeadKeyColumns, balances::kHeadTenantColumns,
     "ein zweiter Lauf fügt jeden Saldotabellenkopf noch einmal ein"},
    {account::Target::Zcs119Msd, balances::kPositionKeyColumns, balances::kPositionTenantColumns,
     "ein zweiter Lauf fügt jede Saldoposition noch einmal ein, mit neuer Uvw-Nummer"},
    {account::Target::Zcs110Ttb, keyboards::kHeaderKeyColumns, keyboards::kHeaderTenantColumns,
     "ein zweiter Lauf fügt jeden Tastaturtabellenkopf noch einmal ein"},
    {account::Target::Zcs112Tta, keyboards::kItemKeyColumns, keyboards::kItemTenantColumns,
     "ein zweiter Lauf fügt jede Taste noch einmal ein"},
};

// The key spans hold record columns only, so the tenant columns are appended: Zcs119Mst gives
// MstNam, MstLiz, MstMnd. A tenant_columns array needs at least two entries, because both are read
// without a length check.
std::vector<std::string> Key_Columns(const Keyed_Table& table) {
  std::vector<std::string> columns;
  for (const db::Column& column : table.key) columns.emplace_back(column.name);
  if (table.tenant_columns != nullptr) {
    columns.emplace_back(table.tenant_columns[0]);
    columns.emplace_back(table.tenant_columns[1]);
  }
  return columns;
}

std::string Joined(const std::vector<std::string>& columns) {
  std::string text;
  for (const std::string& column : columns) text += (text.empty() ? "" : ", ") + column;
  return text;
}

}  // namespace

void Check_Target_Keys() {
  db::Forget_Target_Tables();
  for (const Keyed_Table& table : kKeyedTables) {
    const char* name = account::Target_Name(table.table);
    const db::Table_Facts facts = db::Describe_Table("ZCSYSTEM", name);
    // A table the catalog does not show is left to the inserts, whose
    // failures name every record.
    if (!facts.found) continue;
    // Handed over before the key test, so that a table lacking its key is known as well.
    db::Know_Target_Table(name, facts);
    const std::vector<std::string> columns = Key_Columns(table);
    if (db::Has_Unique_Key_Within(facts, columns)) continue;
    const std::string listed = Joined(columns);
    account::Key_Missing(table.table, listed, table.consequence);
    log::Log_Printf("Zieltabelle %s ohne eindeutigen Schlüssel (%s): %s.", name, listed.c_str(),
                    log::Own_Text(table.consequence).c_str());
  }
}

}  // namespace wendro::app
