/*
 * Lists the target tables of the read-back, and stops the build if a field's longest text, its
 * width less one, outgrows the journal's room for it.
 */
#include "verify/check_tables.h"

#include "balances/balance_records.h"
#include "keyboards/keyboard_records.h"
#include "terminals/terminal_records.h"

namespace wendro::verify::read_back {
namespace {

// The journal keeps the import's own values whole.
static_assert(terminals::kTerminalFields[terminals::TrmSei].width - 1 <= account::kGridChars &&
              terminals::kTerminalFields[terminals::TrmSpa].width - 1 <= account::kGridChars &&
              terminals::kTerminalFields[terminals::TrmZei].width - 1 <= account::kGridChars &&
              terminals::kReaderFields[terminals::ZlsSei].width - 1 <= account::kGridChars &&
              terminals::kReaderFields[terminals::ZlsSpa].width - 1 <= account::kGridChars &&
              terminals::kReaderFields[terminals::ZlsZei].width - 1 <= account::kGridChars);
static_assert(balances::kPositionFields[balances::TsaUvw].width - 1 <= account::kUvwChars);

// Pointers to the imports' own descriptions, not copies, so a change to a table's columns or key
// reaches the check too.
const db::Target_Table* const kTables[] = {
    &terminals::kTerminalTable, &terminals::kReaderTable, &balances::kHeadTable,
    &balances::kPositionTable,  &keyboards::kHeaderTable, &keyboards::kItemTable,
};

}  // namespace

// The span views a static array: it stays valid for the whole run and the caller frees nothing.
std::span<const db::Target_Table* const> Check_Tables() { return kTables; }

}  // namespace wendro::verify::read_back
