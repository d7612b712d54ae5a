/*
 * Brings the two keyboard files into the target in two passes, headers first and then keys. Each
 * pass hands one shared record to the line-by-line import, whose callback inserts that record with
 * the tenant current at that moment. The tenant phase spans both passes, so tenants kept from one
 * completed walk can serve the later ones. When the header file cannot be read, the key file is
 * not tried.
 */
#include "keyboards/keyboard_import.h"

#include <cstdio>
#include <span>
#include <string>

#include "counting/file_import.h"
#include "db/statement.h"
#include "db/tenant.h"
#include "keyboards/keyboard_records.h"
#include "keyboards/keyboards.h"
#include "log/account.h"
#include "log/console.h"
#include "transfer/transfer.h"

namespace wendro::keyboards {
namespace {

const db::Target_Table* const kTargetTables[] = {&kHeaderTable, &kItemTable};

}  // namespace

int SQL_Insert_Zcs110Ttb(const db::Record& header) {
  // A failed lookup does not stop the insert: the row goes out with the default tenant and is
  // counted under this table as one that went on.
  if (!db::Ensure_Tenant_Number()) {
    log::account::Lookup_Failed_Went_On("SQL_GetMndNumQuorvalis", log::account::Target::Zcs110Ttb);
  }
  static const std::string text = db::Insert_Text(kHeaderTable);
  return db::Insert_Row("SQL_Insert_Zcs110Ttb", text, kHeaderTable, header);
}

int SQL_Insert_Zcs112Tta(const db::Record& item) {
  static const std::string text = db::Insert_Text(kItemTable);
  return db::Insert_Row("SQL_Insert_Zcs112Tta", text, kItemTable, item, {.grouped = true});
}

int Import_Tastatur() {
  const db::Tenant_Phase tenants;
  db::Record& header = Header_Record();
  const bool headers_read =
      counting::Import_File(kHeaderTable, header,
                            {.insert = [&] { return SQL_Insert_Zcs110Ttb(header); }});
  if (!headers_read) {
    log::Console_Printf(stdout, "Öffnen der Temporärdatei (Tastatur Kopfsätze) fehlgeschlagen\n");
    return transfer::kFileFailed;
  }

  db::Record& item = Item_Record();
  const bool items_read = counting::Import_File(
      kItemTable, item,
      {.insert = [&] { return SQL_Insert_Zcs112Tta(item); }});
  if (!items_read) {
    log::Console_Printf(stdout, "Öffnen der Temporärdatei (Tastatur Postensätze) fehlgeschlagen\n");
    return transfer::kFileFailed;
  }
  return db::kSuccess;
}

std::span<const db::Target_Table* const> Target_Tables() { return kTargetTables; }

}  // namespace wendro::keyboards
