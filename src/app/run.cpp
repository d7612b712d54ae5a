#include "app/run.h"

#include <atomic>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

#include "app/watchdog.h"
#include "verify/read_back.h"
#include "balances/balance_import.h"
#include "balances/balances.h"
#include "config/settings.h"
#include "counting/account_reports.h"
#include "counting/target_keys.h"
#include "db/batch.h"
#include "db/connection.h"
#include "db/session.h"
#include "db/statement.h"
#include "db/text.h"
#include "keyboards/keyboard_import.h"
#include "keyboards/keyboards.h"
#include "log/account.h"
#include "log/account_file.h"
#include "log/console.h"
#include "log/cut_values_file.h"
#include "log/interrupt.h"
#include "log/not_taken_file.h"
#include "log/progress.h"
#include "log/run_log.h"
#include "terminals/grid.h"
#include "terminals/terminal_import.h"
#include "terminals/terminals.h"

namespace wendro::app {

void Print_Banner() {
  log::Console_Printf(stdout, "\n");
  log::Console_Printf(stdout, "******************************************************\n");
  log::Console_Printf(stdout, "** Hersteller  : Wendro-Entwicklerteam              **\n");
  log::Console_Printf(stdout, "** Projekt     : ZELVARIONCENTER                    **\n");
  log::Console_Printf(stdout, "** Tool        : WendroShift                        **\n");
  log::Console_Printf(stdout, "** Beschreibung: Übernahme Terminals in ZC neu      **\n");
  log::Console_Printf(stdout, "**                                                  **\n");
  log::Console_Printf(stdout, "******************************************************\n");
  log::Console_Printf(stdout, "\n");
}

void Print_Usage() {
  log::Console_Printf(stdout, "Befehlsformat: \n");
  log::Console_Printf(stdout, "Wendro.exe  <Odbc-Quelle>  <Odbc-Ziel>  [/D] \n");
  log::Console_Printf(stdout, "/D        : DebugFlag, optional, Ausgabe von Meldungen im DOS-Fenster\n");
  log::Console_Printf(stdout, "\n");
}

namespace {

namespace account = log::account;

std::string Local_Time() { return account::Local_Time_Text(std::time(nullptr)); }

// The transfer lines the export wrote for the given source tables: the
// lines the import then reads.
long long Lines_Written(std::initializer_list<account::Source> tables) {
  long long lines = 0;
  for (account::Source table : tables) lines += account::Of(table).written;
  return lines;
}

// Exit status of a run ended by Ctrl-C, as a shell gives a process that
// SIGINT ended.
constexpr int kInterruptedStatus = 130;

// Exit status of a run that finds the target held by another run, or cannot
// take the lock: as a run that does not start.
constexpr int kTargetLocked = -1;

// Tries to reach the target again after the import's connection was lost:
// a server that restarts takes a few seconds. One connection at a time: the
// lost one is given up first.
bool Reconnect_Target(std::vector<char>& target) {
  static constexpr int kWaits[] = {0, 1, 2, 3};
  // The connection is gone already: whatever its release answers, a new one
  // is made.
  static_cast<void>(db::Disconnect_Odbc());
  for (int seconds : kWaits) {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    log::Poll_Interrupt();
    if (db::Reconnect_Dsn(target.data()) == db::kSuccess) {
      log::Log_Printf("Verbindung zum Ziel für die Prüfung neu aufgebaut.");
      return true;
    }
  }
  log::Log_Printf("Ziel nach Verbindungsverlust nicht erreichbar: Prüfung nicht durchgeführt.");
  return false;
}

// The read-back check after the imports. When the connection was lost, in
// an import or during the check itself, the check starts afresh on a new
// connection and reads back every row, so that rows a server acknowledged
// and then lost are found; a target that cannot be reached again leaves the
// check not made.
void Check_After_Imports(std::vector<char>& target) {
  for (int attempt = 0;; ++attempt) {
    if (db::Connection_Lost()) {
      if (!Reconnect_Target(target)) {
        account::Check_Unreachable();
        break;
      }
      account::Check_Reset();
    }
    verify::Check_Written_Rows();
    if (!db::Connection_Lost() || attempt > 0) break;
  }
  account::Drop_Journal();
}

// With WENDRO_EXIT=ERGEBNIS a run that ends with status 0 exits with 0 only
// when the account's verdict is clean; the rules' other statuses stay. Read
// by the finish of a run that a Ctrl-C or the watch ends, which the
// interrupt calls without arguments: one for the process, which is the run.
bool g_exit_by_verdict = false;
int g_exit_status = 0;

// The exit status that tells a script the verdict was not clean.
constexpr int kNotComplete = 2;

// The exit setting: unset or empty keeps the rules' exit status.
bool Exit_Setting() {
  const std::string value = config::Setting(config::kExitSetting);
  if (value.empty()) return true;
  if (value == config::kExitByVerdict) {
    g_exit_by_verdict = true;
    return true;
  }
  config::Refuse_Setting(stdout, config::kExitSetting, std::string("erlaubt ist ") + config::kExitByVerdict);
  return false;
}

// The end of a run: the account in place of its head.
void Finish_Account(int status) {
  g_exit_status = status == 0 && g_exit_by_verdict && !log::Verdict_Clean() ? kNotComplete : status;
  log::Take_The_End();
  account::Run().status = status;
  account::Run().exit_status = g_exit_status;
  account::Run().ended = Local_Time();
  account::Run().finished = true;
  log::progress::Clear();
  log::Close_Not_Taken_File();
  log::Close_Cut_Values_File();
  const bool written = log::Write_Account_File();
  // A run whose own files are incomplete is never clean: the account that
  // could not be written says nothing of it, nor of the lines lost after.
  if (status == 0 && g_exit_by_verdict && (!written || !log::Verdict_Clean())) g_exit_status = kNotComplete;
  log::progress::Finish(log::Console_Verdict(), written ? log::kAccountPath : nullptr);
}

// The run log's line of a Ctrl-C, once: a second Ctrl-C may come after the
// first one's finish wrote it.
void Log_Interruption() {
  static std::atomic<bool> logged{false};
  if (!logged.exchange(true)) log::Log_Printf("%s", "Lauf mit Strg+C abgebrochen.");
}

// Exit status of a run ended for a call to the server that waited longer
// than WENDRO_TIMEOUT: as a run that cannot reach its server.
constexpr int kTimedOutStatus = -1;

// The call that waited too long, from the watch's thread: the operation is
// written before the seconds, which the run's thread reads first.
std::atomic<unsigned long> g_timed_out_seconds{0};
std::string g_timed_out_at;

// The account and the run log of a run ended by the timeout; the rows not
// reached are those after the operation the account names.
void Note_Timed_Out() {
  account::Run().interrupted = true;
  account::Run().timed_out = g_timed_out_seconds.load();
  account::Run().timed_out_at = g_timed_out_at;
  static std::atomic<bool> logged{false};
  if (!logged.exchange(true)) {
    log::Log_Printf("Lauf beendet: Zeitüberschreitung nach %lu s bei %s.", account::Run().timed_out,
                    g_timed_out_at.c_str());
  }
}

// On the watch's thread: every statement from now on fails at once, and the
// run ends at its next record as after a Ctrl-C.
void On_Timeout(const Timed_Out_Call& call) {
  g_timed_out_at = call.operation;
  g_timed_out_seconds.store(call.seconds);
  db::Refuse_After_Timeout();
  log::Request_End();
}

// On the watch's thread, when the call is still stuck after the cancel: the
// files are finished with what is known, as on a second Ctrl-C.
void Hurry_Timed_Out() {
  if (!log::Try_Take_The_End()) return;
  // The lines held for the batch under way go with its rows, which the
  // server rolls back; the run's own line is written at once.
  log::Drop_Held_Lines();
  log::Write_Held_Lines();
  Note_Timed_Out();
  Finish_Account(kTimedOutStatus);
  std::_Exit(kTimedOutStatus);
}

void Finish_Timed_Out() {
  // The batch under way is committed when the server answers; a server that
  // does not is left to the watch.
  db::batch::Settle_Open_Batch();
  Note_Timed_Out();
  static_cast<void>(db::Disconnect_Odbc());
  Finish_Account(kTimedOutStatus);
  std::exit(kTimedOutStatus);
}

// Ctrl-C between two records: the account says what was known then, the
// batch under way committed first.
void Finish_Interrupted() {
  if (g_timed_out_seconds.load() > 0) Finish_Timed_Out();
  account::Run().interrupted = true;
  db::batch::Settle_Open_Batch();
  Log_Interruption();
  static_cast<void>(db::Disconnect_Odbc());
  Finish_Account(kInterruptedStatus);
  std::exit(kInterruptedStatus);
}

// A second Ctrl-C while the run hangs in a statement: the run log and the
// account say what was known at that moment, without the batch under way,
// which the server rolls back once the connection goes with the process.
void Hurry_Interrupted() {
  account::Run().interrupted = true;
  Log_Interruption();
  Finish_Account(kInterruptedStatus);
  std::_Exit(kInterruptedStatus);
}

void Record_Connection(account::Connection_Info& info) {
  const db::Connection_Facts facts = db::Describe_Connection();
  info.driver = facts.driver;
  info.server = facts.server;
  info.warning = facts.warning;
  info.mismatched_charset = facts.mismatched_charset;
}

// What the connect found in the credentials file, and why it failed: the
// account gives both in every run.
void Record_Connect(account::Connection_Info& info) {
  info.credentials = db::Credential_Findings();
  const db::Connect_Failure& failure = db::Last_Connect_Failure();
  info.failure = failure.text;
  info.refused = failure.refused;
}

// What each phase of a migration gave back. Every phase has reported its
// failures in the run log and the account by the time it returns.
struct Migration_Results {
  int terminals = 0;
  int balances = 0;
  int keyboards = 0;
};
struct Phase_Results {
  int com_rows_deleted = 0;
  Migration_Results exported;
  int source_disconnected = 0;
  Migration_Results imported;
};

// The export on the source's own session, which ends with it; 0, or the
// status the run ends with when the source cannot be reached.
int Export_Source(const db::Session_Settings& settings, std::vector<char>& source, Phase_Results& results) {
  const db::Session source_session(settings);
  const int source_connected = db::Connect_Dsn(source.data());
  account::Run().new_system_source = db::New_System_Source();
  Record_Connect(account::Run().source_connection);
  if (source_connected != db::kSuccess) {
    log::Log_Printf("Verbinden mit Quell-Datenbank fehlgeschlagen, Fehler: %d", source_connected);
    return source_connected;
  }
  account::Run().source_reached = true;
  Record_Connection(account::Run().source_connection);

  std::vector<char> db_system(db::Db_System().begin(), db::Db_System().end());
  db_system.push_back('\0');
  db::Upper_Case(db_system.data());
  if (std::strcmp(db_system.data(), "MSSQL") == 0 || std::strcmp(db_system.data(), "SQLSERVER") == 0) {
    results.com_rows_deleted = terminals::Clear_Source_Communication();
  }

  log::progress::Phase("Terminals exportieren");
  results.exported.terminals = terminals::Export_Trm();
  if (!db::New_System_Source()) {
    log::progress::Phase("Saldotabellen exportieren");
    results.exported.balances = balances::Export_Saldo();
    log::progress::Phase("Tastaturtabellen exportieren");
    results.exported.keyboards = keyboards::Export_Tastatur();
  }
  results.source_disconnected = db::Disconnect_Odbc();
  return db::kSuccess;
}

// The migration from the start line to the end line; the run status.
int Migrate(const db::Session_Settings& settings, std::vector<char>& source, std::vector<char>& target, bool verify) {
  log::Log_Printf("%s", "\n>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>Import gestartet:");
  Phase_Results results;
  const int exported = Export_Source(settings, source, results);
  if (exported != db::kSuccess) return exported;

  log::progress::End_Phase();
  // The target's session starts schema-qualified, whatever the source was.
  const db::Session target_session(settings);
  db::Set_Statement_Rollback_Off(db::batch::Rows() > 1);
  const int target_connected = db::Connect_Dsn(target.data());
  db::Set_Statement_Rollback_Off(false);
  Record_Connect(account::Run().target_connection);
  if (target_connected != db::kSuccess) {
    log::Log_Printf("Verbinden mit Ziel-Datenbank fehlgeschlagen, Fehler: %d", target_connected);
    return target_connected;
  }

  // Two runs into one target would hand out the same grid places and check
  // each other's rows: the second one ends before its first statement there.
  const db::Target_Lock lock = db::Lock_Target();
  if (lock == db::Target_Lock::Held || lock == db::Target_Lock::Failed) {
    const char* why = lock == db::Target_Lock::Held ? "von einem anderen Lauf gesperrt" : "Sperre nicht gesetzt";
    log::Console_Printf(stdout, "Ziel-Datenbank %s - Lauf beendet, nichts importiert\n", why);
    log::Log_Printf("Ziel-Datenbank %s -> Lauf beendet, nichts importiert.", why);
    static_cast<void>(db::Disconnect_Odbc());
    return kTargetLocked;
  }

  account::Run().target_reached = true;
  account::Run().target_unlocked = lock == db::Target_Lock::Unsupported;
  Record_Connection(account::Run().target_connection);
  counting::Check_Target_Keys({terminals::Target_Tables(), balances::Target_Tables(), keyboards::Target_Tables()});

  log::progress::Phase("Terminals importieren", Lines_Written({account::Source::Zcs1140Trm, account::Source::Zcs114Tsm,
                                                                account::Source::Zcs401Zls}));
  terminals::Grid_Search grid;
  results.imported.terminals = terminals::Import_Trm(grid);
  log::progress::Phase("Saldotabellen importieren",
                       Lines_Written({account::Source::O2101SalTab, account::Source::G2101SalLst}));
  results.imported.balances = balances::Import_Saldo();
  log::progress::Phase("Tastaturtabellen importieren",
                       Lines_Written({account::Source::O2100TastTab, account::Source::O2108Tta}));
  results.imported.keyboards = keyboards::Import_Tastatur();
  if (verify) Check_After_Imports(target);
  // A server logs a connection that the process just drops as aborted.
  static_cast<void>(db::Disconnect_Odbc());

  log::Log_Printf("%s", "\n<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<Import beendet:");
  // The exit status has always been the last import's, and scripts around
  // the tool read it so; the account's verdict is what judges every phase.
  return results.imported.keyboards;
}

}  // namespace

// The status of a run that does not start: a wrong command line or setting.
constexpr int kNotStarted = -1;

int Run(int argc, char** argv) {
  // The run's account, from its start to its end: the finish that a second
  // Ctrl-C or the watch makes on another thread reads it up to the exit.
  account::Account the_account;
  // Every text the run writes is in the installation's code page, so it is
  // settled before the first one.
  if (!config::Select_Code_Page_Setting(stdout)) return kNotStarted;
  if (argc < 3) {
    Print_Banner();
    Print_Usage();
    log::Console_Printf(stdout, "Parameterfehler");
    return kNotStarted;
  }
  db::Session_Settings settings = db::Session_Settings::Defaults();
  if (argc > 3) {
    std::vector<char> option(argv[3], argv[3] + std::strlen(argv[3]) + 1);
    db::Upper_Case(option.data());
    if (std::strcmp(option.data(), "/D") == 0) settings.debug = true;
  }

  bool verify = true;
  bool progress = true;
  for (const auto& [name, on] : {std::pair<const char*, bool*>{config::kVerifySetting, &verify},
                                 std::pair<const char*, bool*>{config::kProgressSetting, &progress}}) {
    if (!config::Switch_Setting(name, *on)) {
      config::Refuse_Setting(stdout, name, "erlaubt sind 0 und 1");
      return kNotStarted;
    }
  }

  unsigned long long batch_rows = db::batch::kDefaultRows;
  if (!config::Number_Setting(config::kBatchSetting, 1, db::batch::kLargestRows, batch_rows)) {
    config::Refuse_Setting(stdout, config::kBatchSetting, config::Allowed_Numbers(1, db::batch::kLargestRows));
    return kNotStarted;
  }
  settings.batch_rows = static_cast<std::size_t>(batch_rows);

  unsigned long long timeout_seconds = config::kDefaultTimeoutSeconds;
  if (!config::Number_Setting(config::kTimeoutSetting, 0, config::kLongestTimeoutSeconds, timeout_seconds)) {
    config::Refuse_Setting(stdout, config::kTimeoutSetting, config::Allowed_Numbers(0, config::kLongestTimeoutSeconds));
    return kNotStarted;
  }
  settings.timeout_seconds = static_cast<unsigned long>(timeout_seconds);

  if (!Exit_Setting()) return kNotStarted;

  // Every record the run keeps of itself goes into the log folder: a run
  // that could not write them would leave its failures unnamed anywhere.
  log::Unwritable_File unwritable;
  if (!log::Files_Writable({log::kRunLogPath, log::kAccountPath, log::kNotTakenPath}, unwritable)) {
    log::Console_Printf(stdout, "Protokollordner %s nicht beschreibbar (%s: %s) - Lauf nicht gestartet\n",
                        unwritable.folder.c_str(), unwritable.name.c_str(), unwritable.reason.c_str());
    return kNotStarted;
  }

  // The data-source names are upper-cased in place by the connect.
  std::vector<char> source(argv[1], argv[1] + std::strlen(argv[1]) + 1);
  std::vector<char> target(argv[2], argv[2] + std::strlen(argv[2]) + 1);
  db::Upper_Case(source.data());
  db::Upper_Case(target.data());

  log::Count_Lost_Run_Log_Lines(true);
  counting::Account_Reports reports(the_account);
  settings.reports = &reports;
  account::Keep_Journal(verify);
  account::Run().source = source.data();
  account::Run().target = target.data();
  account::Run().started = Local_Time();
  // A run that is killed leaves this head, not the account of the run
  // before it, and the names it wrote so far.
  log::Start_Not_Taken_File();
  log::Start_Cut_Values_File();
  log::Write_Account_Head();
  log::Catch_Interrupt(Finish_Interrupted, Hurry_Interrupted);
  log::progress::Start(progress);
  int status = 0;
  {
    const Watchdog watch(timeout_seconds, On_Timeout, Hurry_Timed_Out);
    status = Migrate(settings, source, target, verify);
  }
  Finish_Account(status);
  log::Release_Interrupt();
  return g_exit_status;
}

}  // namespace wendro::app
