#include "terminals/terminal_import.h"

#include <cstdio>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "counting/insert_outcome.h"
#include "db/batch.h"
#include "db/columns.h"
#include "db/existing_row.h"
#include "db/not_taken.h"
#include "db/statement.h"
#include "db/tenant.h"
#include "log/console.h"
#include "log/account.h"
#include "log/run_log.h"
#include "terminals/grid.h"
#include "terminals/terminal_records.h"
#include "transfer/transfer.h"

namespace wendro::terminals {
namespace {

namespace account = log::account;

const std::string& Update_Trm_Text() {
  static const std::string text = "UPDATE Zcsystem.Zcs1140Trm SET " +
                                  db::Assignments(kTerminalTargetColumns.From(1)) + " WHERE TrmNam = ?";
  return text;
}

const std::string& Update_TrmTasSal_Text() {
  static const std::string text = "UPDATE Zcsystem.Zcs1140Trm SET " + db::Assignments(kTasSalColumns) + " WHERE TrmNam = ?";
  return text;
}

const std::string& Update_Rdr_Text() {
  static const std::string text = "UPDATE Zcsystem.Zcs401Zls SET " + db::Assignments(kReaderValueColumns) +
                                  ", ZlsPro = " + kReaderProtocol + " WHERE ZlsTrm = ? AND ZlsLes = ?";
  return text;
}

// The error lines of a failed statement show its text with parameter
// markers only; a record that did not arrive is named on a line of its own.
// An update that matches no row (100) leaves the record out as well.
void Log_Terminal_Not_Taken(const db::Record& terminal) {
  log::Log_Printf("%s : nicht übernommen.", db::Record_Name(kTerminalTable, terminal).c_str());
}

const db::Target_Table* const kTargetTables[] = {&kTerminalTable, &kReaderTable};

// Names a record that did not arrive for the reason of the statement that
// failed last, in the run log and in the not-taken file.
void Terminal_Not_Taken(const db::Record& terminal) {
  Log_Terminal_Not_Taken(terminal);
  db::Record_Not_Taken(account::Target::Zcs1140Trm, "", db::Key_Values(kTerminalTable, terminal),
                       db::Failure_Reason());
}

// A failed position lookup leaves the page empty, and the rules go on as for
// an item the target does not hold: a fresh place, and for a terminal that
// is there after all the full update over its row. The account counts it.
void Count_If_Failed(int status, const char* lookup, account::Target table) {
  if (status != db::kSuccess && status != db::kNoData) account::Lookup_Failed_Went_On(lookup, table);
}

void Count_Terminal(account::Outcome outcome, account::Write write) {
  account::Imported(account::Target::Zcs1140Trm, outcome, db::Tenant_Code(), db::Tenant_Number(), write);
}

void Import_Terminal(const transfer::String_List& fields, Grid_Search& grid, Known_Places& places) {
  db::Record& terminal = Terminal_Record();
  if (!transfer::Read_Line(kTerminalTable, fields, terminal)) {
    account::Skipped(account::Target::Zcs1140Trm);
    return;
  }

  Count_If_Failed(SQL_GetPosTrm(terminal.View(TrmNam), terminal, kTerminalGridFields), "SQL_GetPosTrm",
                  account::Target::Zcs1140Trm);
  if (!terminal.Empty(TrmSei)) {
    // Already on the grid: position, tenant and every other column stay.
    if (SQL_Update_TrmTasSal(terminal) == db::kSuccess) {
      Count_Terminal(account::Outcome::Updated, account::Write::Tables);
    } else {
      Terminal_Not_Taken(terminal);
      Count_Terminal(account::Outcome::Not_Taken, account::Write::Tables);
    }
    return;
  }
  grid.Assign_Free_Position(terminal, kTerminalGridFields, &places);
  account::Grid(account::Grid_Item::Terminal, !terminal.Empty(TrmSei), grid.Failed());
  account::Work_Values(terminal.View(TrmSei), terminal.View(TrmSpa), terminal.View(TrmZei));
  const int inserted = SQL_Insert_Trm(terminal);
  if (inserted == db::kSuccess) {
    places.Note_Written(terminal, kTerminalGridFields);
    Count_Terminal(account::Outcome::Inserted, account::Write::Full);
    return;
  }
  // A terminal from the terminal-type table never overwrites a full row. One
  // that stands without a grid place (the grid was full) comes here again on
  // every later run: when its row holds what this insert would write, an
  // earlier run took it.
  if (terminal.View(TrmErf) == kSecondPassOriginMarker) {
    const account::Outcome outcome = counting::Insert_Outcome(inserted, kTerminalTable, terminal, {},
                                                              db::Tenant_Code(), db::Tenant_Number());
    if (outcome == account::Outcome::Not_Taken) Log_Terminal_Not_Taken(terminal);
    Count_Terminal(outcome, account::Write::Full);
    return;
  }
  // The update moves the row from whatever place it had.
  places.Forget();
  if (SQL_Update_Trm(terminal) != db::kSuccess) {
    Terminal_Not_Taken(terminal);
    Count_Terminal(account::Outcome::Not_Taken, account::Write::Update);
  } else {
    places.Note_Written(terminal, kTerminalGridFields);
    Count_Terminal(account::Outcome::Updated, account::Write::Update);
  }
}

void Import_Reader(const transfer::String_List& fields, Grid_Search& grid, Known_Places& places) {
  db::Record& reader = Reader_Record();
  if (!transfer::Read_Line(kReaderTable, fields, reader)) {
    account::Skipped(account::Target::Zcs401Zls);
    return;
  }

  // Internal readers sit inside their terminal and take no new place on the
  // grid. A reader of a terminal that stands in both source tables comes
  // twice, and with two device types once as external and once as internal:
  // the internal line keeps the place the reader has, or it would clear the
  // place of the external line and the reader would take a new one on every
  // run.
  Count_If_Failed(SQL_GetPosLes(reader.View(ZlsTrm), reader.View(ZlsLes), reader, kReaderGridFields),
                  "SQL_GetPosLes", account::Target::Zcs401Zls);
  if (fields[0] == kExternalReaderKind && reader.Empty(ZlsSei)) {
    grid.Assign_Free_Position(reader, kReaderGridFields, &places);
    account::Grid(account::Grid_Item::Reader, !reader.Empty(ZlsSei), grid.Failed());
  }
  account::Work_Values(reader.View(ZlsSei), reader.View(ZlsSpa), reader.View(ZlsZei));
  account::Outcome outcome = account::Outcome::Inserted;
  if (SQL_Insert_Rdr(reader) != db::kSuccess) {
    // The insert of a reader that is there already fails silently. Its
    // update moves the row from whatever place it had.
    places.Forget();
    outcome = SQL_Update_Rdr(reader) == db::kSuccess ? account::Outcome::Updated : account::Outcome::Not_Taken;
  }
  if (outcome != account::Outcome::Not_Taken) places.Note_Written(reader, kReaderGridFields);
  if (outcome == account::Outcome::Not_Taken) {
    log::Log_Printf("%s : nicht übernommen.", db::Record_Name(kReaderTable, reader).c_str());
    db::Record_Not_Taken(account::Target::Zcs401Zls, "", db::Key_Values(kReaderTable, reader), db::Failure_Reason());
  }
  account::Imported(account::Target::Zcs401Zls, outcome);
}

// Whether the first field of a cut line is what the cut left of kind.
bool Cut_Kind_Of(std::string_view cut, std::string_view kind) { return !cut.empty() && kind.starts_with(cut); }

// The failed write may have cut the line inside its kind field. What is left
// of the kind still tells the table: a terminal's kind and a reader's begin
// with different letters, and both reader kinds go to the reader table. The
// record is counted there, so that the account shows it as not arrived; a
// first field that is the start of none of the kinds holds no record of the
// export, and its line stays out of the account like a whole line of no kind.
void Count_Cut_Line(const transfer::String_List& fields) {
  if (Cut_Kind_Of(fields[0], kTerminalKind)) {
    account::Line_Cut(account::Target::Zcs1140Trm);
  } else if (Cut_Kind_Of(fields[0], kInternalReaderKind) || Cut_Kind_Of(fields[0], kExternalReaderKind)) {
    account::Line_Cut(account::Target::Zcs401Zls);
  }
}

}  // namespace

int SQL_Insert_Trm(const db::Record& terminal) {
  if (!db::Ensure_Tenant_Number()) {
    account::Lookup_Failed_Went_On("SQL_GetMndNumQuorvalis", account::Target::Zcs1140Trm);
  }
  static const std::string text = db::Insert_Text(kTerminalTable);
  return db::Insert_Row("SQL_Insert_Trm", text, kTerminalTable, terminal);
}

int SQL_Update_Trm(const db::Record& terminal) {
  db::Params params;
  db::Add_Columns(params, terminal, kTerminalTargetColumns.From(1));
  params.Add_Text(terminal.View(TrmNam));
  return db::Execute("SQL_Update_Trm", Update_Trm_Text(), params);
}

int SQL_Update_TrmTasSal(const db::Record& terminal) {
  db::Params params;
  db::Add_Columns(params, terminal, kTasSalColumns);
  params.Add_Text(terminal.View(TrmNam));
  // Logged under the name of the full terminal update: the run log names
  // both terminal updates alike, whichever of them failed.
  return db::Execute("SQL_Update_Trm", Update_TrmTasSal_Text(), params);
}

int SQL_Insert_Rdr(const db::Record& reader) {
  static const std::string text = db::Insert_Text(kReaderTable);
  return db::Insert_Row("SQL_Insert_Rdr", text, kReaderTable, reader, {.quiet_on_duplicate_key = true});
}

int SQL_Update_Rdr(const db::Record& reader) {
  db::Params params;
  db::Add_Columns(params, reader, kReaderValueColumns);
  params.Add_Text(reader.View(ZlsTrm)).Add_Text(reader.View(ZlsLes));
  // The reader update, too, reports under the terminal update's name, so a
  // failed "SQL_Update_Trm" line may stand for a reader row: its statement
  // line tells which table it was.
  return db::Execute("SQL_Update_Trm", Update_Rdr_Text(), params);
}

int Import_Trm(Grid_Search& grid) {
  transfer::Transfer_Reader file;
  if (!file.Open(kDeviceFile)) {
    log::Console_Printf(stdout, "Öffnen der Temporärdatei (Terminals) fehlgeschlagen\n");
    return transfer::kFileFailed;
  }
  Grid_Position search_at_batch_start = grid.Position();
  Known_Places places;
  bool reader_done = false;
  db::batch::Records records({
      .work =
          [&](const transfer::String_List& fields) {
            reader_done = false;
            if (db::Belongs(kTerminalTable, fields)) {
              account::Line_Read(account::Target::Zcs1140Trm);
              Import_Terminal(fields, grid, places);
            } else if (db::Belongs(kReaderTable, fields)) {
              reader_done = true;
              account::Line_Read(account::Target::Zcs401Zls);
              Import_Reader(fields, grid, places);
            }
          },
      .name =
          [&] {
            if (!reader_done) return db::Record_Name(kTerminalTable, Terminal_Record());
            return db::Record_Name(kReaderTable, Reader_Record());
          },
      .key =
          [&] {
            if (!reader_done) return db::Key_Values(kTerminalTable, Terminal_Record());
            return db::Key_Values(kReaderTable, Reader_Record());
          },
      .save = [&] { search_at_batch_start = grid.Position(); },
      .restore = [&] { grid.Set_Position(search_at_batch_start); },
      .rolled_back = [&] { places.Forget(); },
  });
  transfer::For_Each_Line(file, [&](const transfer::String_List& fields) { records.Run(fields); }, Count_Cut_Line);
  file.Close();
  return db::kSuccess;
}

std::span<const db::Target_Table* const> Target_Tables() { return kTargetTables; }

}  // namespace wendro::terminals
