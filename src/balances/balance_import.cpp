#include "balances/balance_import.h"

#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "balances/balance_records.h"
#include "balances/balances.h"
#include "balances/uvw.h"
#include "balances/uvw_lookups.h"
#include "db/statement.h"
#include "db/tenant.h"
#include "counting/file_import.h"
#include "log/console.h"
#include "log/account.h"
#include "log/run_log.h"
#include "transfer/transfer.h"

namespace wendro::balances {
namespace {

namespace account = log::account;

constexpr const char* kTermTypQuery = "SELECT  MstTtp  FROM  ZCSYSTEM.Zcs119Mst  WHERE  MstNam = ?";
constexpr const char* kUvwQuery = "SELECT  MsdUvw  FROM  ZCSYSTEM.Zcs119Msd  WHERE  MsdSal = ?  AND  MsdWrt = ?";
constexpr const char* kMaxUvwQuery =
    "SELECT  MAX(MsdUvw)  FROM  ZCSYSTEM.Zcs119Msd  WHERE  MsdSal = ?  OR  MsdSal = ?";
// Only a row still without a number is given one.
constexpr const char* kUpdateUvwText =
    "UPDATE Zcsystem.Zcs119Msd SET MsdUvw = ? WHERE MsdSal = ? AND MsdLfd = ? AND MsdLiz = ? AND MsdMnd = ? "
    "AND MsdUvw IS NULL";

#define WENDRO_TERM_TYP_FIELDS(X) X(MstTtp, 11)
enum Term_Typ_Field : int { WENDRO_TERM_TYP_FIELDS(WENDRO_FIELD_ENUM) };
constexpr db::Field_Spec kTermTypFields[] = {WENDRO_TERM_TYP_FIELDS(WENDRO_FIELD_SPEC)};

// Wide enough for any number the column holds: a number of four digits must
// read as too big, not as its first three digits.
#define WENDRO_UVW_FIELDS(X) X(MsdUvw, 12)
enum Uvw_Field : int { WENDRO_UVW_FIELDS(WENDRO_FIELD_ENUM) };
constexpr db::Field_Spec kUvwFields[] = {WENDRO_UVW_FIELDS(WENDRO_FIELD_SPEC)};

// The positions' insert: the rows held for it are asked about by the
// lookups below.
const std::string& Insert_Position_Text() {
  static const std::string text = db::Insert_Text(kPositionTable);
  return text;
}

// The position rows held for one statement of several rows are of the
// tables they name in MsdSal: a lookup of other tables' positions is
// answered alike before or after they are sent.
bool Held_Positions_Of(std::string_view table) {
  return db::Held_Rows_May_Concern(Insert_Position_Text(), 0,
                                   [table](std::string_view held) { return May_Name_Same_Table(held, table); });
}

int Query_Text(const char* operation, const char* text, const db::Params& params, bool past_held_rows,
               std::string& out) {
  static db::Record uvw(kUvwFields);
  const int status = db::Query_Row(operation, text, params, uvw, {}, {.past_held_rows = past_held_rows});
  if (status == db::kSuccess) out.assign(uvw.View(MsdUvw));
  return status;
}

const db::Target_Table* const kTargetTables[] = {&kHeadTable, &kPositionTable};

bool Import_Heads() {
  db::Record& head = Head_Record();
  return counting::Import_File(kHeadTable, head,
                               {.insert = [&] { return SQL_Insert_Zcs119Mst(head); }});
}

bool Import_Positions() {
  db::Record& position = Position_Record();
  Uvw_Lookups lookups;
  return counting::Import_File(
      kPositionTable, position,
      {.insert =
           [&] {
             const int status = SQL_Insert_Zcs119Msd(position);
             lookups.Written(position, status);
             return status;
           },
       // A fresh Uvw number is the next one after the highest in use, which
       // an earlier run's rows of the same table have raised: a position
       // found in the target keeps the number that run gave it. One found
       // there without a number (its head was missing then) gets this run's.
       .work_out =
           [&] {
             const counting::Worked_Out_Column uvw{
                 .field = TsaUvw,
                 .fresh = Work_Out_Uvw(position, lookups),
                 .fill =
                     [&] {
                       const int status = SQL_Update_MsdUvw(position);
                       lookups.Written(position, status);
                       return status;
                     },
             };
             account::Work_Uvw(position.View(TsaUvw));
             return std::optional<counting::Worked_Out_Column>(uvw);
           },
       .rolled_back = [&] { lookups.Rows_Rolled_Back(); }});
}

}  // namespace

int SQL_Insert_Zcs119Mst(const db::Record& head) {
  static const std::string text = db::Insert_Text(kHeadTable);
  return db::Insert_Row("SQL_Insert_Zcs119Mst", text, kHeadTable, head);
}

int SQL_Insert_Zcs119Msd(const db::Record& position) {
  return db::Insert_Row("SQL_Insert_Zcs119Msd", Insert_Position_Text(), kPositionTable, position, {.grouped = true});
}

int SQL_Update_MsdUvw(const db::Record& position) {
  db::Params params;
  params.Add_Text(position.View(TsaUvw)).Add_Text(position.View(TsaSal)).Add_Text(position.View(TsaLfd));
  params.Add_Text(db::Tenant_Code()).Add_Text(db::Tenant_Number());
  return db::Execute("SQL_Update_MsdUvw", kUpdateUvwText, params);
}

int SQL_GetTermTyp(std::string_view table, std::string& device_type) {
  static db::Record fetched(kTermTypFields);
  // Heads are never held: only the position rows wait for their statement.
  const bool past_held_rows = !db::Held_Rows_May_Concern(Insert_Position_Text(), 0, [](std::string_view) { return false; });
  const int status = db::Query_Row("SQL_GetTermTyp", kTermTypQuery, db::Params{db::Text_Param(table)}, fetched, {},
                                   {.past_held_rows = past_held_rows});
  if (status == db::kSuccess) device_type.assign(fetched.View(MstTtp));
  return status;
}

int SQL_GetUvw(std::string_view type_table, std::string_view value, std::string& uvw) {
  return Query_Text("SQL_GetUvw", kUvwQuery, db::Params{db::Text_Param(type_table), db::Text_Param(value)},
                    !Held_Positions_Of(type_table), uvw);
}

int SQL_GetMaxUvw(std::string_view table, std::string_view type_table, std::string& uvw) {
  return Query_Text("SQL_GetMaxUvw", kMaxUvwQuery, db::Params{db::Text_Param(table), db::Text_Param(type_table)},
                    !Held_Positions_Of(table) && !Held_Positions_Of(type_table), uvw);
}

namespace {

// A lookup that fails finds nothing for the rules, which go on with the
// position as if there were no row (no number, a fresh one, 7); the
// account counts it, since the number is then not what the lookup would
// have given.
void Count_If_Failed(int status, const char* lookup) {
  if (status != db::kSuccess && status != db::kNoData) {
    account::Lookup_Failed_Went_On(lookup, account::Target::Zcs119Msd);
  }
}

}  // namespace

// A position of a table without a head row in the target keeps the number
// its line brought (none, from the export). A number that does not fit the
// column is not stored: the position goes in without one.
bool Work_Out_Uvw(db::Record& position, Uvw_Lookups& lookups) {
  std::string device_type;
  const int typed = lookups.Term_Typ(position.View(TsaSal), device_type);
  if (typed != db::kSuccess) {
    Count_If_Failed(typed, "SQL_GetTermTyp");
    if (typed == db::kNoData) account::Numbered(account::Uvw::From_Line);
    return false;
  }
  const std::string type_table = Type_Balance_Table(device_type);

  std::string uvw(position.View(TsaUvw));
  Count_If_Failed(lookups.Uvw(type_table, position.View(TsaAus), uvw), "SQL_GetUvw");
  const bool fresh = uvw.empty();
  if (fresh) {
    std::string highest;
    Count_If_Failed(lookups.Max_Uvw(position.View(TsaSal), type_table, highest), "SQL_GetMaxUvw");
    uvw = Fresh_Uvw(highest);
    if (Fits_Uvw(uvw)) account::Numbered(account::Uvw::Fresh);
  } else if (Fits_Uvw(uvw)) {
    account::Numbered(account::Uvw::Found);
  }
  if (!Fits_Uvw(uvw)) {
    account::Numbered(account::Uvw::Too_Big);
    log::Log_Printf("Saldotab. %s : Uvw-Nummer %s für Wert %s zu groß -> ohne Uvw übernommen.", position.Text(TsaSal),
                    uvw.c_str(), position.Text(TsaAus));
    uvw.clear();
  }
  position.Set(TsaUvw, uvw);
  return fresh;
}

int Import_Saldo() {
  const db::Tenant_Phase tenants;
  if (!Import_Heads()) {
    log::Console_Printf(stdout, "Öffnen der Temporärdatei (Saldo Kopfsätze) fehlgeschlagen\n");
    return transfer::kFileFailed;
  }
  if (!Import_Positions()) {
    log::Console_Printf(stdout, "Öffnen der Temporärdatei (Saldo Postensätze) fehlgeschlagen\n");
    return transfer::kFileFailed;
  }
  return db::kSuccess;
}

std::span<const db::Target_Table* const> Target_Tables() { return kTargetTables; }

}  // namespace wendro::balances
