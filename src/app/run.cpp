#include "app/run.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "balances/balances.h"
#include "config/settings.h"
#include "db/connection.h"
#include "db/text.h"
#include "keyboards/keyboards.h"
#include "log/console.h"
#include "log/run_log.h"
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

int Run(int argc, char** argv) {
  // Every text the run writes is in the installation's code page, so it is
  // settled before the first one.
  if (config::Select_Code_Page_Setting(stdout) != 0) return -1;
  if (argc < 3) {
    Print_Banner();
    Print_Usage();
    log::Console_Printf(stdout, "Parameterfehler");
    return -1;
  }
  if (argc > 3) {
    std::vector<char> option(argv[3], argv[3] + std::strlen(argv[3]) + 1);
    db::Upper_Case(option.data());
    if (std::strcmp(option.data(), "/D") == 0) db::Set_Debug(true);
  }

  log::Log_Printf("%s", "\n>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>Import gestartet:");
  terminals::Reset_Grid_Search();

  // The data-source names are upper-cased in place by the connect.
  std::vector<char> source(argv[1], argv[1] + std::strlen(argv[1]) + 1);
  std::vector<char> target(argv[2], argv[2] + std::strlen(argv[2]) + 1);

  int status = db::Connect_Dsn(source.data());
  if (status != 0) {
    log::Log_Printf("Verbinden mit Quell-Datenbank fehlgeschlagen, Fehler: %d", status);
    return status;
  }

  std::vector<char> db_system(db::Db_System().begin(), db::Db_System().end());
  db_system.push_back('\0');
  db::Upper_Case(db_system.data());
  if (std::strcmp(db_system.data(), "MSSQL") == 0 || std::strcmp(db_system.data(), "SQLSERVER") == 0) {
    status = db::SQL_Delete_Zcs1140Com();
  }

  status = terminals::Export_Trm();
  if (!db::New_System_Source()) {
    status = balances::Export_Saldo();
    status = keyboards::Export_Tastatur();
  }
  status = db::Disconnect_Odbc();

  db::Clear_New_System_Source();
  db::Set_SchemaQualified(true);

  status = db::Connect_Dsn(target.data());
  if (status != 0) {
    log::Log_Printf("Verbinden mit Ziel-Datenbank fehlgeschlagen, Fehler: %d", status);
    return status;
  }

  status = terminals::Import_Trm();
  status = balances::Import_Saldo();
  status = keyboards::Import_Tastatur();
  // A server logs a connection that the process just drops as aborted; the
  // run's status stays that of the last import.
  db::Disconnect_Odbc();

  log::Log_Printf("%s", "\n<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<Import beendet:");
  return status;
}

}  // namespace wendro::app
