#include "verify/read_back.h"

#include <string>

#include "db/connection.h"
#include "log/account.h"
#include "log/progress.h"
#include "log/run_log.h"
#include "verify/check_tables.h"
#include "verify/table_check.h"

namespace wendro::verify {
namespace {

namespace account = log::account;
using read_back::Check_Tables;
using read_back::Table_Check;

// The check cannot finish without the file that holds what memory does not.
void Temporary_File_Failed(const std::string& path) {
  log::Log_Printf("Zwischendatei %s nicht geschrieben oder gelesen: Rücklesen abgebrochen.",
                  path.empty() ? "-" : path.c_str());
  account::Check_Journal_Lost();
}

}  // namespace

void Check_Written_Rows() {
  account::Check_Made();
  log::progress::Phase("Zurücklesen und prüfen", account::Journal_Size());
  for (const db::Target_Table* table : Check_Tables()) {
    if (account::Journal_Failed()) {
      Temporary_File_Failed(account::Journal_File());
      break;
    }
    Table_Check check(*table);
    if (check.Run()) continue;
    if (account::Journal_Failed()) {
      Temporary_File_Failed(account::Journal_File());
    } else if (!check.Spill_Failed().empty()) {
      Temporary_File_Failed(check.Spill_Failed());
    } else {
      account::Check_Broken();
    }
    break;
  }
  // After a lost connection the run reads everything back once more on a
  // new one, from the same journal.
  if (!db::Connection_Lost()) account::Drop_Journal();
}

}  // namespace wendro::verify
