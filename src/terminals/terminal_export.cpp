#include "terminals/terminal_export.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "counting/source_rows.h"
#include "db/connection.h"
#include "db/not_taken.h"
#include "db/statement.h"
#include "db/text.h"
#include "log/console.h"
#include "log/account.h"
#include "log/run_log.h"
#include "terminals/terminal_records.h"
#include "terminals/terminals.h"
#include "transfer/transfer.h"

namespace wendro::terminals {
namespace {

namespace account = log::account;

constexpr int kReadersPerUnit = 8;

// Device types on which every reader is external, the one at address 1 too.
constexpr std::string_view kExternalOnlyTypes[] = {"2863-301", "3590-002", "3689-010", "3689-614"};

// The names of the Zcs1140Com rows this run deleted, sorted: a terminal
// without parameters among them lost them to this run, not to its data.
std::vector<std::string>& Deleted_Communication() {
  static std::vector<std::string> names;
  return names;
}

bool Communication_Deleted(std::string_view terminal) {
  const std::vector<std::string>& names = Deleted_Communication();
  return std::binary_search(names.begin(), names.end(), terminal);
}

// The saved rows' file in the run log's folder: its name carries the time of
// the run, so that a later run, finding the table empty, never replaces
// the rows an earlier one saved.
std::string Saved_Communication_Name() {
  // "DD.MM.YYYY HH:MM:SS"
  const std::string now = account::Local_Time_Text(std::time(nullptr));
  const std::string stamp = now.substr(6, 4) + now.substr(3, 2) + now.substr(0, 2) + "_" + now.substr(11, 2) +
                            now.substr(14, 2) + now.substr(17, 2);
  const std::string log_path = log::kRunLogPath;
  const std::string folder = log_path.substr(0, log_path.find_last_of('/') + 1);
  std::string name = "WendroRun#Zcs1140Com_" + stamp + ".dat";
  for (int n = 2; n < 100; ++n) {
    std::FILE* existing = std::fopen((folder + name).c_str(), "r");
    if (existing == nullptr) break;
    std::fclose(existing);
    name = "WendroRun#Zcs1140Com_" + stamp + "_" + std::to_string(n) + ".dat";
  }
  return name;
}

// Writes every row of the source's Zcs1140Com to path; true only when each
// row was read whole and the file holds them all.
bool Save_Communication(Terminal_Source& source, const std::string& path, long long& rows) {
  rows = 0;
  Deleted_Communication().clear();
  transfer::Transfer_Writer file;
  if (!file.Create(path.c_str())) return false;
  if (source.SQL_Open_ComSave() != db::kSuccess) return false;
  db::Record& row = source.Saved_Communication_Record();
  bool whole = true;
  int status = db::kSuccess;
  while (whole && (status = source.SQL_Fetch_ComSave(row, whole)) == db::kSuccess) {
    if (!whole) break;
    file.Write_Record(row, Saved_Communication_Fields());
    Deleted_Communication().emplace_back(row.View(Saved_Communication_Fields()[0]));
    ++rows;
  }
  source.SQL_Close_ComSave();
  const bool closed = file.Close();
  std::sort(Deleted_Communication().begin(), Deleted_Communication().end());
  return whole && status == db::kNoData && closed;
}

// The pass a reader is read in.
enum class Pass { Terminals, Terminal_Types };

// Fills a missing address (and, in the first pass, unit) of a fetched reader.
void Complete_Reader(db::Record& reader, Pass pass) {
  if (pass == Pass::Terminal_Types) {
    if (reader.Empty(ZlsAdr)) reader.Set(ZlsAdr, reader.View(ZlsLes));
    return;
  }
  // Readers are numbered across the units of a terminal, eight to a unit.
  // Division and remainder truncate toward zero: reader 0 gets address 0
  // and unit 1, reader -7 address 1 and unit 0.
  const long long number = db::Decimal_Value(reader.View(ZlsLes));
  if (reader.Empty(ZlsAdr)) reader.Set(ZlsAdr, std::to_string((number - 1) % kReadersPerUnit + 1));
  if (reader.Empty(ZlsEin)) reader.Set(ZlsEin, std::to_string((number - 1) / kReadersPerUnit + 1));
}

// LESINT or LESEXT for a reader of a terminal of the given device type.
const char* Reader_Kind(std::string_view device_type, std::string_view address) {
  for (std::string_view type : kExternalOnlyTypes) {
    if (device_type == type) return kExternalReaderKind;
  }
  return address == "1" ? kInternalReaderKind : kExternalReaderKind;
}

// Writes the readers of the terminal in the terminal record, each after its
// completion for the pass.
void Export_Readers(Terminal_Source& source, transfer::Transfer_Writer& device_file, Pass pass) {
  const db::Record& terminal = Terminal_Record();
  db::Record& reader = Reader_Record();
  static_cast<void>(source.SQL_OpenReader(terminal.View(TrmNam)));  // a failed open (logged) makes the first fetch fail
  const int status = counting::Read_Rows(account::Source::Zcs401Zls, [&] { return source.SQL_FetchReader(reader); }, [&] {
    Complete_Reader(reader, pass);
    const char* kind = Reader_Kind(terminal.View(TrmMod), reader.View(ZlsAdr));
    transfer::Write_Exported(device_file, kReaderTable, reader, account::Source::Zcs401Zls, kind);
  });
  static_cast<void>(source.SQL_CloseReader());  // a release gives the run nothing to act on
  if (status != db::kNoData) {
    // The cursor's error lines do not say whose readers were left unread.
    log::Log_Printf("Terminal %s : Leser nicht übernommen.", terminal.Text(TrmNam));
  }
}

// Terminals of Zcs1140Trm; one without communication parameters has no TRM
// line, but its readers still go out.
void Export_Terminals(Terminal_Source& source, transfer::Transfer_Writer& device_file) {
  db::Record& terminal = Terminal_Record();
  static_cast<void>(source.SQL_Open_TermAlt());  // a failed open (logged) makes the first fetch fail
  const auto fetch = [&] {
    terminal.Clear();
    return source.SQL_Fetch_TermAlt(terminal);
  };
  counting::Read_Rows(account::Source::Zcs1140Trm, fetch, [&] {
    const int communication = SQL_GetComParm(terminal);
    if (communication == db::kSuccess) {
      transfer::Write_Exported(device_file, kTerminalTable, terminal, account::Source::Zcs1140Trm, kTerminalKind);
    } else if (communication == db::kNoData) {
      account::Left_Out(account::Source::Zcs1140Trm, account::Reason::No_Communication);
      if (Communication_Deleted(terminal.View(TrmNam))) account::Communication_Deleted_Left_Out();
    } else {
      // The lookup failed: unlike a terminal without parameters, this one
      // is lost, and the lookup's error lines do not name it.
      log::Log_Printf("Terminal %s : nicht übernommen.", terminal.Text(TrmNam));
      account::Left_Out(account::Source::Zcs1140Trm, account::Reason::Lookup_Failed);
      db::Source_Record_Not_Taken(account::Source::Zcs1140Trm, terminal.View(TrmNam), "SQL_GetComParm");
    }
    Export_Readers(source, device_file, Pass::Terminals);
  });
  static_cast<void>(source.SQL_Close_TermAlt());  // a release gives the run nothing to act on
}

// Terminals of an older source's terminal table, written as they are stored.
void Export_Terminal_Types(Terminal_Source& source, transfer::Transfer_Writer& device_file) {
  db::Record& terminal = Terminal_Record();
  const int opened = source.SQL_Open_Zcs114Tsm();
  const auto fetch = [&] {
    if (opened != db::kSuccess) return opened;
    terminal.Clear();
    return source.SQL_Fetch_Zcs114Tsm(terminal);
  };
  counting::Read_Rows(account::Source::Zcs114Tsm, fetch, [&] {
    transfer::Write_Exported(device_file, kTerminalTable, terminal, account::Source::Zcs114Tsm, kTerminalKind,
                             kSecondPassOriginMarker);
    Export_Readers(source, device_file, Pass::Terminal_Types);
  });
  source.SQL_Close_Zcs114Tsm();
}

}  // namespace

int Clear_Source_Communication() {
  const std::string name = Saved_Communication_Name();
  const std::string log_path = log::kRunLogPath;
  const std::string path = log_path.substr(0, log_path.find_last_of('/') + 1) + name;
  long long rows = 0;
  Terminal_Source source;
  if (!Save_Communication(source, path, rows)) {
    Deleted_Communication().clear();
    std::remove(path.c_str());
    log::Log_Printf("Zcs1140Com der Quelle nicht geleert: Sicherung in %s fehlgeschlagen", name.c_str());
    account::Communication_Kept(name, /*saved=*/false);
    return db::kFailed;
  }
  const int deleted = db::SQL_Delete_Zcs1140Com();
  if (deleted != db::kSuccess && deleted != db::kNoData) {
    Deleted_Communication().clear();
    log::Log_Printf("Zcs1140Com der Quelle nicht geleert: Löschen fehlgeschlagen, Fehler: %d, %s", deleted,
                    db::Last_Diagnostics().message.c_str());
    account::Communication_Kept(name, /*saved=*/true);
    return deleted;
  }
  if (rows == 1) {
    log::Log_Printf("Zcs1140Com der Quelle geleert: 1 Satz, gesichert in %s", name.c_str());
  } else {
    log::Log_Printf("Zcs1140Com der Quelle geleert: %s Sätze, gesichert in %s", std::to_string(rows).c_str(),
                    name.c_str());
  }
  account::Communication_Cleared(rows, name);
  return db::kSuccess;
}

int Export_Trm() {
  counting::Count_Held(account::Source::Zcs1140Trm);
  if (!db::New_System_Source()) counting::Count_Held(account::Source::Zcs114Tsm);
  counting::Count_Held_Per_Parent(account::Source::Zcs401Zls);
  transfer::Transfer_Writer device_file;
  if (!device_file.Create(kDeviceFile)) {
    log::Console_Printf(stdout, "Erzeugen der Temporärdatei (Terminals) fehlgeschlagen\n");
    return transfer::kFileFailed;
  }
  Terminal_Source source;
  Export_Terminals(source, device_file);
  if (!db::New_System_Source()) Export_Terminal_Types(source, device_file);
  device_file.Close();
  return db::kSuccess;
}

}  // namespace wendro::terminals
