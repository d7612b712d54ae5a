#include "keyboards/keyboard_import.h"

#include <cstdio>
#include <iterator>
#include <span>
#include <string>

#include "db/batch.h"
#include "db/columns.h"
#include "db/existing_row.h"
#include "db/statement.h"
#include "db/tenant.h"
#include "counting/tenant_copies.h"
#include "keyboards/keyboard_records.h"
#include "keyboards/keyboards.h"
#include "log/console.h"
#include "log/account.h"
#include "transfer/transfer.h"

namespace wendro::keyboards {
namespace {

namespace account = log::account;

const std::string& Header_Insert_Text() {
  static const std::string text = db::Insert_Text("Zcsystem.Zcs110Ttb", kHeaderTargetColumns, kHeaderTenantColumns);
  return text;
}

const std::string& Item_Insert_Text() {
  static const std::string text = db::Insert_Text("Zcsystem.Zcs112Tta", kItemTargetColumns, kItemTenantColumns);
  return text;
}

// A key's date does not reach the target: its slot stays empty and goes in
// as NULL, whatever the line holds there.
constexpr std::size_t kItemDateElement = 9;
constexpr std::span<const int> kItemFieldsBeforeDate{kItemLineFields, kItemDateElement};
constexpr std::span<const int> kItemFieldsAfterDate{kItemLineFields + kItemDateElement + 1,
                                                    std::size(kItemLineFields) - kItemDateElement - 1};

const db::Row_Shape kHeaderShape{"Zcsystem.Zcs110Ttb", "Zcs110Ttb", kHeaderTargetColumns, kHeaderKeyColumns,
                                 kHeaderTenantColumns, true};
const db::Row_Shape kItemShape{"Zcsystem.Zcs112Tta", "Zcs112Tta", kItemTargetColumns, kItemKeyColumns,
                               kItemTenantColumns, true};
const counting::Keyed_Table kKeyedTables[] = {{account::Target::Zcs110Ttb, kHeaderShape},
                                               {account::Target::Zcs112Tta, kItemShape}};

// Reads every line of file that holds a whole record into record and inserts
// it once for each tenant; a copy that does not arrive is named in the run
// log, a line cut by a failed write counted as skipped. False when the file
// cannot be opened.
template <typename Read, typename Name, typename Insert>
bool Import_File(const char* file, account::Target table, const db::Row_Shape& shape, db::Record& record,
                 Read&& read, Name&& name, Insert&& insert) {
  transfer::Transfer_Reader reader;
  if (!reader.Open(file)) return false;
  db::batch::Records records({
      .work =
          [&](const transfer::String_List& fields) {
            account::Line_Read(table);
            if (!read(fields, record)) {
              account::Skipped(table);
              return;
            }
            counting::Insert_For_Each_Tenant_Counted(table, name(record), shape, record, {}, [&] { return insert(record); });
          },
      .name = [&] { return name(record); },
      .key = [&] { return db::Key_Values(shape, record); },
  });
  transfer::For_Each_Line(reader, [&](const transfer::String_List& fields) { records.Run(fields); },
                          [&](const transfer::String_List&) { account::Line_Cut(table); });
  return true;
}

}  // namespace

bool Read_Header_Line(const transfer::String_List& fields, db::Record& header) {
  if (!transfer::Has_Fields(fields, std::size(kHeaderLineFields), kHeaderFile)) return false;
  header.Clear();
  header.Fill(kHeaderLineFields, fields, 0);
  return true;
}

bool Read_Item_Line(const transfer::String_List& fields, db::Record& item) {
  if (!transfer::Has_Fields(fields, std::size(kItemLineFields), kItemFile)) return false;
  item.Clear();
  item.Fill(kItemFieldsBeforeDate, fields, 0);
  item.Fill(kItemFieldsAfterDate, fields, kItemDateElement + 1);
  return true;
}

int SQL_Insert_Zcs110Ttb(const db::Record& header) {
  if (!db::Ensure_Tenant_Number()) {
    account::Lookup_Failed_Went_On("SQL_GetMndNumQuorvalis", account::Target::Zcs110Ttb);
  }
  db::Params params;
  db::Add_Columns(params, header, kHeaderTargetColumns);
  params.Add_Text(db::Tenant_Code()).Add_Text(db::Tenant_Number());
  return db::Execute("SQL_Insert_Zcs110Ttb", Header_Insert_Text(), params);
}

int SQL_Insert_Zcs112Tta(const db::Record& item) {
  db::Params params;
  db::Add_Columns(params, item, kItemTargetColumns);
  params.Add_Text(db::Tenant_Code()).Add_Text(db::Tenant_Number());
  return db::Execute("SQL_Insert_Zcs112Tta", Item_Insert_Text(), params, {.grouped = true});
}

int Import_Tastatur() {
  const db::Tenant_Phase tenants;
  db::Record& header = Header_Record();
  const bool headers_read = Import_File(
      kHeaderFile, account::Target::Zcs110Ttb, kHeaderShape, header, Read_Header_Line,
      [](const db::Record& record) { return std::string("Tasttab. ") + record.Text(TttNam); },
      [](const db::Record& record) { return SQL_Insert_Zcs110Ttb(record); });
  if (!headers_read) {
    log::Console_Printf(stdout, "Öffnen der Temporärdatei (Tastatur Kopfsätze) fehlgeschlagen\n");
    return transfer::kFileFailed;
  }

  db::Record& item = Item_Record();
  const bool items_read = Import_File(
      kItemFile, account::Target::Zcs112Tta, kItemShape, item, Read_Item_Line,
      [](const db::Record& record) {
        return std::string("Tasttab. ") + record.Text(TtaNum) + " Pos. " + record.Text(TtaPos);
      },
      [](const db::Record& record) { return SQL_Insert_Zcs112Tta(record); });
  if (!items_read) {
    log::Console_Printf(stdout, "Öffnen der Temporärdatei (Tastatur Postensätze) fehlgeschlagen\n");
    return transfer::kFileFailed;
  }
  return db::kSuccess;
}

std::span<const counting::Keyed_Table> Keyed_Tables() { return kKeyedTables; }

}  // namespace wendro::keyboards
