#include "verify/check_tables.h"

#include "balances/balance_import.h"
#include "balances/balance_records.h"
#include "keyboards/keyboard_import.h"
#include "keyboards/keyboard_records.h"
#include "terminals/terminal_import.h"
#include "terminals/terminal_records.h"

namespace wendro::verify::read_back {
namespace {

constexpr Constant_Column kReaderConstants[] = {{"ZlsPro", terminals::kReaderProtocol}};

// The journal keeps the import's own values whole.
static_assert(terminals::kTerminalFields[terminals::TrmSei].width - 1 <= account::kGridChars &&
              terminals::kTerminalFields[terminals::TrmSpa].width - 1 <= account::kGridChars &&
              terminals::kTerminalFields[terminals::TrmZei].width - 1 <= account::kGridChars &&
              terminals::kReaderFields[terminals::ZlsSei].width - 1 <= account::kGridChars &&
              terminals::kReaderFields[terminals::ZlsSpa].width - 1 <= account::kGridChars &&
              terminals::kReaderFields[terminals::ZlsZei].width - 1 <= account::kGridChars);
static_assert(balances::kPositionFields[balances::TsaUvw].width - 1 <= account::kUvwChars);

const Check_Table kTables[] = {
    {.table = Target::Zcs1140Trm, .name = "ZCSYSTEM.Zcs1140Trm", .file = terminals::kDeviceFile,
     .kind = Line_Kind::Terminal, .fields = terminals::kTerminalFields, .read_line = terminals::Read_Terminal_Line,
     .columns = terminals::kTerminalTargetColumns, .key = terminals::kTerminalKeyColumns,
     .tenant_columns = terminals::kTerminalTenantColumns, .unique_key = true, .partial = terminals::kTasSalColumns,
     .grid_fields = terminals::kTerminalGridFields},
    {.table = Target::Zcs401Zls, .name = "ZCSYSTEM.Zcs401Zls", .file = terminals::kDeviceFile,
     .kind = Line_Kind::Reader, .fields = terminals::kReaderFields, .read_line = terminals::Read_Reader_Line,
     .columns = terminals::kReaderTargetColumns, .key = terminals::kReaderKeyColumns, .unique_key = true,
     .grid_fields = terminals::kReaderGridFields, .constants = kReaderConstants},
    {.table = Target::Zcs119Mst, .name = "ZCSYSTEM.Zcs119Mst", .file = balances::kHeadFile, .kind = Line_Kind::Any,
     .fields = balances::kHeadFields, .read_line = balances::Read_Head_Line, .columns = balances::kHeadTargetColumns,
     .key = balances::kHeadKeyColumns, .tenant_columns = balances::kHeadTenantColumns, .tenant_in_key = true,
     .unique_key = true},
    {.table = Target::Zcs119Msd, .name = "ZCSYSTEM.Zcs119Msd", .file = balances::kPositionFile,
     .kind = Line_Kind::Any, .fields = balances::kPositionFields, .read_line = balances::Read_Position_Line,
     .columns = balances::kPositionTargetColumns, .key = balances::kPositionKeyColumns,
     .tenant_columns = balances::kPositionTenantColumns, .tenant_in_key = true, .uvw_field = balances::TsaUvw},
    {.table = Target::Zcs110Ttb, .name = "ZCSYSTEM.Zcs110Ttb", .file = keyboards::kHeaderFile, .kind = Line_Kind::Any,
     .fields = keyboards::kKeyboardHeaderFields, .read_line = keyboards::Read_Header_Line,
     .columns = keyboards::kHeaderTargetColumns, .key = keyboards::kHeaderKeyColumns,
     .tenant_columns = keyboards::kHeaderTenantColumns, .tenant_in_key = true},
    {.table = Target::Zcs112Tta, .name = "ZCSYSTEM.Zcs112Tta", .file = keyboards::kItemFile, .kind = Line_Kind::Any,
     .fields = keyboards::kKeyboardItemFields, .read_line = keyboards::Read_Item_Line,
     .columns = keyboards::kItemTargetColumns, .key = keyboards::kItemKeyColumns,
     .tenant_columns = keyboards::kItemTenantColumns, .tenant_in_key = true},
};

}  // namespace

std::span<const Check_Table> Check_Tables() { return kTables; }

bool Belongs(Line_Kind kind, const String_List& fields) {
  switch (kind) {
    case Line_Kind::Any: return true;
    case Line_Kind::Terminal: return fields[0] == terminals::kTerminalKind;
    case Line_Kind::Reader:
      return fields[0] == terminals::kInternalReaderKind || fields[0] == terminals::kExternalReaderKind;
  }
  return false;
}

}  // namespace wendro::verify::read_back
