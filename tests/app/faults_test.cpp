// Faults of the environment under a running tool: a working directory that
// cannot take the transfer files, a disk that fills up while they are
// written, source lookups that fail, a target server
// that stops in the middle of the import, a source server that goes away in
// the middle of the export.
// In each the tool ends on its own, well within a minute, with the console
// messages and the exit status its phases give, and every record either
// arrives or is reported: named in the run log, or left unread behind a
// source cursor whose failure the run log shows, or (a transfer file that
// cannot be written or read) behind a console message of its phase.
#include <csignal>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/my_server.h"
#include "support/pg_cluster.h"
#include "support/account_check.h"
#include "support/test_env.h"
#include "support/tool_process.h"
#include "db/connection.h"
#include "transfer/transfer.h"

namespace wendro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kStartLine = "\n>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>Import gestartet:\n";
const std::string kEndLine = "\n<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<Import beendet:\n";
const char* kTransferFiles[] = {"Device.dat", "SldKopf.dat", "SldPos.dat", "TstKopf.dat", "TstPos.dat"};
constexpr auto kBound = 60s;  // a run that takes longer counts as hung

struct Tenant {
  const char* code;
  const char* number;
};
const Tenant kTenants[] = {{"01000", "1"}, {"02000", "2"}, {"03000", "3"}};
constexpr int kTables = 3;     // balance tables and keyboard tables, each used by a terminal
constexpr int kPositions = 2;  // positions and keys per table

std::string N(int i) { return std::to_string(i); }

// A source of generated terminals Ti (each with its communication row and
// an external reader Ti/2), terminal type rows TSMk that use the balance
// tables SALk and keyboard tables TASk, and their positions and keys.
void Load_Source(test::SqlSession& source, int terminals) {
  const std::string numbers =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + N(terminals) + ") ";
  source.Exec("INSERT INTO Zcs1140Trm (TrmNam, TrmMod, TrmTxt) " + numbers +
              "SELECT 'T' || i, '3527-010', 'Text ' || i FROM n");
  source.Exec("INSERT INTO Zcs1140Com (ComNam, ComIpa) " + numbers + "SELECT 'T' || i, '10.0.0.1' FROM n");
  source.Exec("INSERT INTO Zcs401Zls (ZlsTrm, ZlsLes, ZlsTxt) " + numbers + "SELECT 'T' || i, '2', 'L' || i FROM n");
  source.Exec("CREATE INDEX wendro_com_name ON Zcs1140Com (ComNam)");
  source.Exec("CREATE INDEX wendro_reader_terminal ON Zcs401Zls (ZlsTrm)");
  for (int k = 1; k <= kTables; ++k) {
    source.Exec("INSERT INTO Zcs114Tsm (TsmNam, TsmTyp, TsmTas, TsmSal) VALUES ('TSM" + N(k) + "', '3527-010', 'TAS" +
                N(k) + "', 'SAL" + N(k) + "')");
    source.Exec("INSERT INTO O2101SalTab (TslNam, TslTxt) VALUES ('SAL" + N(k) + "', 'Saldo " + N(k) + "')");
    source.Exec("INSERT INTO O2100TastTab (TttNam, TttTxt, TttTtp) VALUES ('TAS" + N(k) + "', 'Tasten " + N(k) +
                "', '3527-010')");
    for (int p = 1; p <= kPositions; ++p) {
      source.Exec("INSERT INTO G2101SalLst (TsaSal, TsaLfd, TsaAus) VALUES ('SAL" + N(k) + "', '" + N(p) + "', '" +
                  N(10 * k + p) + "')");
      source.Exec("INSERT INTO O2108Tta (TtaNum, TtaPos, TtaTxt) VALUES ('TAS" + N(k) + "', '" + N(p) + "', 'Taste " +
                  N(p) + "')");
    }
  }
}

// The first tenants of kTenants, the first one the scheme's. The servers
// that stop under the tool have all of them.
constexpr std::size_t kServerFaultTenants = std::size(kTenants);
void Load_Tenants(test::SqlSession& target, std::size_t tenants = 2) {
  for (std::size_t i = 0; i < tenants; ++i) {
    const std::string scheme = i == 0 ? "QUORVALIS" : "WERK" + std::string(kTenants[i].number);
    target.Exec(std::string("INSERT INTO ZCS112MND (MNDLIZ, MNDNUM, MNDSCH) VALUES ('") + kTenants[i].code + "', '" +
                kTenants[i].number + "', '" + scheme + "')");
  }
}

// The run log sorted by kind of line.
struct Log_Survey {
  std::vector<std::string> failed;      // operation of every failed statement, in order
  std::set<std::string> named;          // lines that name a record left out
  std::vector<std::string> unexpected;  // anything else, a statement line missing included
  std::vector<std::string> connects;   // failed connects of the run driver
  std::vector<std::string> reconnects;  // the read-back's new connection after a lost one, or its failure
  bool started = false;
  bool ended = false;
  bool Failed(const std::string& operation) const {
    for (const std::string& f : failed) {
      if (f == operation) return true;
    }
    return false;
  }
  bool Named(const std::string& line) const { return named.count(line) != 0; }
};

Log_Survey Survey(const std::string& log) {
  Log_Survey survey;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = log.find('\n', at);
    lines.push_back(log.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? log.size() : end + 1;
  }
  const std::string left_out = "nicht übernommen.";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::size_t error = line.find(", ERROR: ");
    if (line.empty()) continue;
    if (line == ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>Import gestartet:") {
      survey.started = true;
    } else if (line == "<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<Import beendet:") {
      survey.ended = true;
    } else if (line.rfind("Verbinden mit ", 0) == 0) {
      survey.connects.push_back(line);
    } else if (line == "Verbindung zum Ziel für die Prüfung neu aufgebaut." ||
               line == "Ziel nach Verbindungsverlust nicht erreichbar: Prüfung nicht durchgeführt.") {
      survey.reconnects.push_back(line);
    } else if (line.rfind("     ", 0) == 0 && error != std::string::npos) {
      survey.failed.push_back(line.substr(5, error - 5));
      if (i + 1 < lines.size() && lines[i + 1].rfind("     sqlStmt : ", 0) == 0) {
        ++i;
      } else {
        survey.unexpected.push_back("no statement line after: " + line);
      }
    } else if (line.size() > left_out.size() && line.compare(line.size() - left_out.size(), left_out.size(), left_out) == 0) {
      survey.named.insert(line);
    } else {
      survey.unexpected.push_back(line);
    }
  }
  return survey;
}

// A query's rows as "key columns" -> "value columns", both joined with "|".
std::map<std::string, std::string> Rows_By_Key(test::SqlSession& session, const std::string& query,
                                               std::size_t key_columns) {
  std::map<std::string, std::string> rows;
  for (const test::Row& row : session.Query(query)) {
    std::string key, value;
    for (std::size_t c = 0; c < row.size(); ++c) {
      std::string& part = c < key_columns ? key : value;
      if (c != 0 && c != key_columns) part += "|";
      part += row[c] ? *row[c] : "NULL";
    }
    rows[key] = value;
  }
  return rows;
}

// Whether a record is in the target with the values it should have; one
// that is there with other values fails the test.
bool Arrived(const std::map<std::string, std::string>& rows, const std::string& key, const std::string& value) {
  const auto it = rows.find(key);
  if (it == rows.end()) return false;
  EXPECT_EQ(it->second, value) << key;
  return true;
}

std::string Show(const Log_Survey& survey) {
  std::string out = "named lines: " + N(static_cast<int>(survey.named.size())) + ", failed statements: " +
                    N(static_cast<int>(survey.failed.size()));
  for (const std::string& line : survey.unexpected) out += "\nunexpected: " + line;
  return out;
}

// A run on the backend that ends normally within the bound and says nothing
// on the console; its run log surveyed.
Log_Survey Quiet_Run(const test::Backend& backend, const test::Tool_Root& root) {
  const test::Bounded_Result result =
      test::Run_Wendro_Bounded(root, {backend.source_dsn, backend.target_dsn}, {}, kBound);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.console, "");
  return Survey(root.Run_Log());
}

// What a Device.dat holds: terminal names, and readers as "name/number".
struct Exported {
  std::set<std::string> terminals, readers;
};

Exported Read_Device_File(const std::string& device_file) {
  Exported exported;
  transfer::String_List fields;
  std::size_t at = 0;
  const std::string text = test::File_Exists(device_file) ? test::Read_File(device_file) : "";
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (!transfer::SplitLine(line, fields) || fields.size() < 3) continue;
    if (fields[0] == "TRM") exported.terminals.insert(fields[1]);
    if (fields[0] == "LESINT" || fields[0] == "LESEXT") exported.readers.insert(fields[1] + "/" + fields[2]);
  }
  return exported;
}

#define WENDRO_REQUIRE_CLUSTER()                                                              \
  do {                                                                                        \
    const std::string why = test::Pg_Cluster::Unavailable();                                  \
    if (!why.empty()) {                                                                       \
      if (test::Pg_Required()) FAIL() << why;                                                 \
      GTEST_SKIP() << why << ": test skipped";                                                \
    }                                                                                         \
  } while (0)

// ---------------------------------------------------------------------------
// Transfer files that cannot be written: each phase reports its file on the
// console and returns 90, which the keyboard import hands on as the run's
// exit status. Nothing reaches the run log but its start and end.

const std::string kNoHeadFiles =
    "Erzeugen der Temporärdatei (Terminals) fehlgeschlagen\n"
    "Erzeugen der Temporärdatei (SaldoKopfsatz) fehlgeschlagen\n"
    "Erzeugen der Temporärdatei (TstTabKopfsatz) fehlgeschlagen\n"
    "Öffnen der Temporärdatei (Terminals) fehlgeschlagen\n"
    "Öffnen der Temporärdatei (Saldo Kopfsätze) fehlgeschlagen\n"
    "Öffnen der Temporärdatei (Tastatur Kopfsätze) fehlgeschlagen\n";

class Faults : public test::Installation_Test {
 protected:
  void SetUp() override {
    test::Installation_Test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    test::SqlSession source(GetParam().source_dsn);
    Load_Source(source, 2);
    test::SqlSession target(GetParam().target_dsn);
    Load_Tenants(target);
  }

  test::Bounded_Result Run(const test::Tool_Root& root, const test::Run_Options& options = {}) {
    const test::Bounded_Result result =
        test::Run_Wendro_Bounded(root, {GetParam().source_dsn, GetParam().target_dsn}, options, kBound);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(root.Run_Log(), kStartLine + kEndLine);
    return result;
  }

  std::vector<std::string> Target(const std::string& query) {
    return test::SqlSession(GetParam().target_dsn).Query_Lines(query);
  }
};

TEST_P(Faults, WorkingDirectoryWithoutWritePermission) {
  std::string why;
  if (!test::File_Permissions_Enforceable(why)) GTEST_SKIP() << why << ": test skipped";
  test::Tool_Root root;
  fs::permissions(root.Work(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  test::Run_Options options;
  options.keep_file_permissions = true;
  const test::Bounded_Result result = Run(root, options);
  EXPECT_EQ(result.console, kNoHeadFiles);
  EXPECT_EQ(result.exit_code, 90);
  EXPECT_TRUE(fs::is_empty(root.Work()));
  EXPECT_EQ(Target("SELECT COUNT(*) FROM Zcs1140Trm"), std::vector<std::string>{"0"});
}

// A folder where a transfer file belongs cannot be written, and is not read
// as an empty file either.
TEST_P(Faults, TransferFilesThatAreFolders) {
  struct Case {
    std::vector<const char*> folders;
    std::string console;
    std::vector<std::string> terminals;  // in the target afterwards
  };
  const Case cases[] = {
      {{"Device.dat", "SldKopf.dat", "SldPos.dat", "TstKopf.dat", "TstPos.dat"}, kNoHeadFiles, {}},
      // The first file of each pair is written (empty), then the phase stops.
      {{"SldPos.dat", "TstPos.dat"},
       "Erzeugen der Temporärdatei (SaldoPostensatz) fehlgeschlagen\n"
       "Erzeugen der Temporärdatei (TstTabPostensatz) fehlgeschlagen\n"
       "Öffnen der Temporärdatei (Saldo Postensätze) fehlgeschlagen\n"
       "Öffnen der Temporärdatei (Tastatur Postensätze) fehlgeschlagen\n",
       {"T1", "T2", "TSM1", "TSM2", "TSM3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folders.size());
    for (const char* table : {"Zcs1140Trm", "Zcs401Zls", "Zcs119Mst", "Zcs119Msd", "Zcs110Ttb", "Zcs112Tta"}) {
      test::SqlSession(GetParam().target_dsn).Exec(std::string("DELETE FROM ") + table);
    }
    test::Tool_Root root;
    for (const char* folder : c.folders) fs::create_directory(root.Work_File(folder));
    const test::Bounded_Result result = Run(root);
    EXPECT_EQ(result.console, c.console);
    EXPECT_EQ(result.exit_code, 90);
    EXPECT_EQ(Target("SELECT TrmNam FROM Zcs1140Trm ORDER BY TrmNam"), c.terminals);
    EXPECT_EQ(Target("SELECT COUNT(*) FROM Zcs119Mst"), std::vector<std::string>{"0"});
    EXPECT_EQ(Target("SELECT COUNT(*) FROM Zcs110Ttb"), std::vector<std::string>{"0"});
    for (const char* folder : c.folders) EXPECT_TRUE(fs::is_directory(root.Work_File(folder))) << folder;
  }
}

// Lookups of the export that fail (here: their source tables are gone) name
// what they leave out: the terminal without its communication parameters,
// the readers, positions and keys that could not be read.
TEST_P(Faults, FailedSourceLookupsNameWhatTheyLeaveOut) {
  {
    test::SqlSession source(GetParam().source_dsn);
    for (const char* table : {"Zcs1140Com", "Zcs401Zls", "G2101SalLst", "O2108Tta"}) {
      source.Exec(std::string("DROP TABLE ") + table);
    }
  }
  test::Tool_Root root;
  const Log_Survey log = Quiet_Run(GetParam(), root);
  EXPECT_TRUE(log.started && log.ended && log.unexpected.empty()) << Show(log);
  std::set<std::string> named = {"Terminal T1 : nicht übernommen.", "Terminal T2 : nicht übernommen."};
  for (const char* terminal : {"T1", "T2", "TSM1", "TSM2", "TSM3"}) {
    named.insert(std::string("Terminal ") + terminal + " : Leser nicht übernommen.");
  }
  for (int k = 1; k <= kTables; ++k) {
    named.insert("Saldotab. SAL" + N(k) + " : Positionen nicht übernommen.");
    named.insert("Tasttab. TAS" + N(k) + " : Tasten nicht übernommen.");
  }
  EXPECT_EQ(log.named, named);
  std::multiset<std::string> failed(log.failed.begin(), log.failed.end());
  EXPECT_EQ(failed.count("SQL_GetComParm"), 2u);
  EXPECT_EQ(failed.count("SQL_OpenReader"), 5u);
  EXPECT_EQ(failed.count("SQL_Open_SldPosAlt"), 3u);
  EXPECT_EQ(failed.count("SQL_Open_TstPosAlt"), 3u);
  EXPECT_EQ(failed.size(), 13u);
  // The rest arrives: the terminal type rows, and the tables without their
  // positions and keys.
  EXPECT_EQ(Target("SELECT TrmNam FROM Zcs1140Trm ORDER BY TrmNam"),
            (std::vector<std::string>{"TSM1", "TSM2", "TSM3"}));
  EXPECT_EQ(Target("SELECT COUNT(*) FROM Zcs119Mst"), std::vector<std::string>{N(kTables * 2)});
  EXPECT_EQ(Target("SELECT COUNT(*) FROM Zcs110Ttb"), std::vector<std::string>{N(kTables * 2)});
  for (const char* table : {"Zcs401Zls", "Zcs119Msd", "Zcs112Tta"}) {
    EXPECT_EQ(Target(std::string("SELECT COUNT(*) FROM ") + table), std::vector<std::string>{"0"}) << table;
  }
  // The account counts the two terminals lost to their lookup and the five
  // reader cursors that never opened.
  test::Expect_Account_Reconciles(root);
  EXPECT_EQ(test::Account_Row(root, "EXPORT", "Zcs1140Trm"),
            (std::vector<std::string>{"Zcs1140Trm", "Device.dat", "2", "0", "2", "0", "0", "2", "0", "2", "0"}));
  EXPECT_EQ(test::Account_Row(root, "EXPORT", "Zcs401Zls"),
            (std::vector<std::string>{"Zcs401Zls", "Device.dat", "0", "0", "0", "0", "0", "0", "5", "-", "-"}));
}

// A target that refuses to change its rows: a terminal on the grid keeps
// its old tables, a reader that exists keeps its old values, and both are
// named. New ones arrive.
TEST_P(Faults, RefusedUpdatesNameTheirRecords) {
  test::SqlSession target(GetParam().target_dsn);
  target.Exec("INSERT INTO Zcs1140Trm (TrmNam, TrmTas, TrmSei, TrmSpa, TrmZei) VALUES ('T1', 'ALT', 5, 0, 0)");
  target.Exec("INSERT INTO Zcs401Zls (ZlsTrm, ZlsLes, ZlsTxt) VALUES ('T1', '2', 'alt')");
  if (GetParam().postgres) {
    target.Exec("CREATE FUNCTION zcsystem.refuse() RETURNS trigger LANGUAGE plpgsql AS "
                "$$ BEGIN RAISE EXCEPTION 'refused'; END $$");
    for (const char* table : {"Zcs1140Trm", "Zcs401Zls"}) {
      target.Exec(std::string("CREATE TRIGGER refuse_update BEFORE UPDATE ON ") + table +
                  " FOR EACH ROW EXECUTE FUNCTION zcsystem.refuse()");
    }
  } else {
    for (const char* table : {"Zcs1140Trm", "Zcs401Zls"}) {
      target.Exec(std::string("CREATE TRIGGER refuse_") + table + " BEFORE UPDATE ON " + table +
                  " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
  }
  test::Tool_Root root;
  const Log_Survey log = Quiet_Run(GetParam(), root);
  EXPECT_TRUE(log.unexpected.empty()) << Show(log);
  EXPECT_EQ(log.named, (std::set<std::string>{"Terminal T1 : nicht übernommen.", "Leser T1/2 : nicht übernommen."}));
  EXPECT_EQ(Target("SELECT TrmNam, TrmTas FROM Zcs1140Trm WHERE TrmNam LIKE 'T_' ORDER BY TrmNam"),
            (std::vector<std::string>{"T1|ALT", "T2|NULL"}));
  EXPECT_EQ(Target("SELECT ZlsTrm, ZlsTxt FROM Zcs401Zls ORDER BY ZlsTrm"),
            (std::vector<std::string>{"T1|alt", "T2|L2"}));
  test::Expect_Account_Reconciles(root);
}

// A second run into a target that another run holds ends before it writes
// there; once the holder's connection ends, a run goes ahead. The holder is
// this process, with the lock a run takes.
TEST_P(Faults, TargetHeldByAnotherRun) {
  std::string target = GetParam().target_dsn;
  if (target == "WTGT") {
    // The second run waits out SQLite's busy timeout before it finds the
    // lock held: a short one here.
    target = "WTGTHELD";
    std::ofstream ini(std::getenv("ODBCINI"), std::ios::app);
    ini << "\n[WTGTHELD]\nDriver=SQLite3\nDatabase=" << test::Sqlite_File("WTGT") << "\nTimeout=300\n\n";
  }
  test::Tool_Root root;
  ASSERT_EQ(test::Connect_Tool(GetParam().target_dsn), 0);
  ASSERT_EQ(db::Lock_Target(), db::Target_Lock::Taken);
  const test::Bounded_Result refused =
      test::Run_Wendro_Bounded(root, {GetParam().source_dsn, target}, {}, kBound);
  EXPECT_FALSE(refused.timed_out);
  EXPECT_EQ(refused.exit_code, 255);
  EXPECT_NE(refused.console.find("Ziel-Datenbank von einem anderen Lauf gesperrt - Lauf beendet, nichts importiert\n"),
            std::string::npos)
      << refused.console;
  EXPECT_EQ(root.Run_Log(), kStartLine + "Ziel-Datenbank von einem anderen Lauf gesperrt -> Lauf beendet, nichts importiert.\n");
  EXPECT_NE(test::Read_File(root.Root() + "/Quorvalis_php/log/WendroRun#Bilanz.txt").find("ERGEBNIS: Lauf vorzeitig beendet, Status -1"),
            std::string::npos);
  EXPECT_EQ(Target("SELECT COUNT(*) FROM Zcs1140Trm"), std::vector<std::string>{"0"});
  EXPECT_EQ(Target("SELECT COUNT(*) FROM Zcs401Zls"), std::vector<std::string>{"0"});

  static_cast<void>(db::Disconnect_Odbc());
  const test::Bounded_Result after = test::Run_Wendro_Bounded(root, {GetParam().source_dsn, target}, {}, kBound);
  EXPECT_EQ(after.console.find("gesperrt"), std::string::npos) << after.console;
  EXPECT_NE(Target("SELECT COUNT(*) FROM Zcs1140Trm"), std::vector<std::string>{"0"});
}

// Another session holds the terminal table against writes: each terminal
// statement fails once its time is up, and the run goes on, naming every
// terminal that did not arrive with the timeout as its reason. PostgreSQL
// only: its driver alone enforces the statement timeout.
TEST_P(Faults, StatementsThatWaitTooLongFailWithATimeout) {
  if (!GetParam().postgres) GTEST_SKIP() << "the SQLite driver keeps no statement timeout";
  test::SqlSession holder(GetParam().target_dsn);
  holder.Exec("BEGIN");
  holder.Exec("LOCK TABLE Zcs1140Trm IN EXCLUSIVE MODE");
  test::Tool_Root root;
  test::Run_Options options;
  options.extra_env = {"WENDRO_TIMEOUT=1"};
  const test::Bounded_Result result =
      test::Run_Wendro_Bounded(root, {GetParam().source_dsn, GetParam().target_dsn}, options, kBound);
  EXPECT_FALSE(result.timed_out);
  holder.Exec("COMMIT");
  const std::string names = test::Read_File(root.Root() + "/Quorvalis_php/log/WendroRun#NichtUebernommen.txt");
  for (const char* terminal : {"T1", "T2"}) {
    EXPECT_NE(names.find(std::string("Zcs1140Trm\t-\t") + terminal + "\t\t\tZeitüberschreitung nach 1 s\n"),
              std::string::npos)
        << names;
  }
  EXPECT_NE(root.Run_Log().find("canceling statement due to statement timeout"), std::string::npos);
  EXPECT_EQ(Target("SELECT COUNT(*) FROM Zcs1140Trm"), std::vector<std::string>{"0"});
  EXPECT_NE(Target("SELECT COUNT(*) FROM Zcs401Zls"), std::vector<std::string>{"0"});
}

INSTANTIATE_TEST_SUITE_P(Drivers, Faults, testing::ValuesIn(test::All_Backends()),
                         test::Backend_Name);

// ---------------------------------------------------------------------------
// A disk that fills up while the export writes: the working directory on a
// tmpfs of 16 KiB, mounted by the test (as root). The import takes the
// complete lines of a file whose writing failed and names its cut last line:
// every row that arrives is the row that a run on a roomy disk brings.

const char* kTargetTables[] = {"Zcs1140Trm", "Zcs401Zls", "Zcs119Mst", "Zcs119Msd", "Zcs110Ttb", "Zcs112Tta"};

// The columns of a table that its transfer lines fill. A position's value
// number is left out: it comes from its table's head row in the target,
// which the full disk may have kept out of SldKopf.dat.
std::string Line_Columns(const std::string& table) {
  if (table == "Zcs119Msd") return "MsdSal, MsdLfd, MsdAnz, MsdWrt, MsdSta, MsdErf, MsdSpl, MsdTxt, MsdLiz, MsdMnd";
  return "*";
}

// A tmpfs of the given size on dir while the object lives.
class Small_Disk {
 public:
  Small_Disk(const std::string& dir, const std::string& size) : dir_(dir) {
    const test::Tool_Result mount =
        test::Run_Program("/usr/bin/mount", {"-t", "tmpfs", "-o", "size=" + size, "tmpfs", dir}, "/");
    mounted_ = mount.exit_code == 0;
    if (!mounted_) error_ = mount.console;
  }
  ~Small_Disk() {
    if (mounted_) test::Run_Program("/usr/bin/umount", {dir_}, "/");
  }
  Small_Disk(const Small_Disk&) = delete;
  Small_Disk& operator=(const Small_Disk&) = delete;
  bool Mounted() const { return mounted_; }
  // No file can be created or written on it from now on.
  bool Read_Only() {
    const test::Tool_Result remount =
        test::Run_Program("/usr/bin/mount", {"-o", "remount,ro", dir_}, "/");
    if (remount.exit_code != 0) error_ = remount.console;
    return remount.exit_code == 0;
  }
  const std::string& Error() const { return error_; }

 private:
  std::string dir_;
  bool mounted_ = false;
  std::string error_;
};

// Every row of every target table, as "a|b|NULL" lines of its line columns.
std::map<std::string, std::set<std::string>> All_Target_Rows(const test::Backend& backend) {
  test::SqlSession target(backend.target_dsn);
  std::map<std::string, std::set<std::string>> rows;
  for (const char* table : kTargetTables) {
    const std::vector<std::string> lines = target.Query_Lines("SELECT " + Line_Columns(table) + " FROM " + table);
    rows[table].insert(lines.begin(), lines.end());
  }
  return rows;
}

// Lines of a transfer file that end with their line end and begin with
// prefix.
std::size_t Complete_Lines(const std::string& path, const std::string& prefix) {
  const std::string text = test::Read_File(path);
  std::size_t count = 0;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    if (text.compare(at, prefix.size(), prefix) == 0) ++count;
  }
  return count;
}

using FullDisk = test::Installation_Test;

// A run of the tool on a roomy disk, which must go through; the given file
// as it wrote it.
std::string Roomy_Run(const test::Backend& backend, const char* file) {
  test::Tool_Root roomy;
  const test::Bounded_Result whole =
      test::Run_Wendro_Bounded(roomy, {backend.source_dsn, backend.target_dsn}, {}, kBound);
  EXPECT_EQ(whole.console, "");
  return test::Read_File(roomy.Work_File(file));
}

void Empty_Target(const test::Backend& backend) {
  test::SqlSession target(backend.target_dsn);
  for (const char* table : kTargetTables) target.Exec(std::string("DELETE FROM ") + table);
}

TEST_P(FullDisk, NoCutValueReachesTheTarget) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: no tmpfs can be mounted for a disk that fills up: test skipped";
  constexpr std::size_t kCutBytes = 16 * 1024;
  struct Case {
    const char* file;   // the file that fills the disk
    const char* disk;   // its size: 16 KiB left for the file, a page taken by each small file before it
    const char* table;  // the target table its lines go to
    const char* kind;   // the start of the lines counted
    const char* cut_table;  // the target table that counts the cut line as skipped
    int copies;             // rows per line (one per tenant)
    int terminals;
    std::vector<std::string> more;  // source statements beyond Load_Source
    // Where the file should end: cut_into bytes into the last marker it
    // reaches (the end of a line, its last value included). The source rows
    // of pad(d), loaded first, shift the file by d bytes to put it there at
    // kCutBytes; no pad: wherever the disk ends.
    std::string marker;
    std::size_t cut_into;
    std::function<std::vector<std::string>(std::size_t)> pad;
  };
  auto numbers = [](int last) {
    return "WITH RECURSIVE n(i) AS (SELECT 3 UNION ALL SELECT i + 1 FROM n WHERE i < " + N(last) + ") ";
  };
  const auto terminal_pad = [](std::size_t d) {
    return std::vector<std::string>{
        "INSERT INTO Zcs1140Trm (TrmNam, TrmMod, TrmApp) VALUES ('T0', '3527-010', '" + std::string(d, 'x') + "')",
        "INSERT INTO Zcs1140Com (ComNam) VALUES ('T0')"};
  };
  const Case cases[] = {
      // A reader's origin cut to "ZCI".
      {"Device.dat", "16k", "Zcs1140Trm", "TRM,", "Zcs401Zls", 1, 200, {}, ",ZCImport,\n", 4, terminal_pad},
      // A terminal's kind cut to "TR": what is left of it still names the table.
      {"Device.dat", "16k", "Zcs1140Trm", "TRM,", "Zcs1140Trm", 1, 200, {}, "\nTRM,", 3, terminal_pad},
      {"SldPos.dat", "16k", "Zcs119Msd", "", "Zcs119Msd", 2, 2,
       {"INSERT INTO G2101SalLst (TsaSal, TsaLfd, TsaAus, TsaSpl) " + numbers(300) +
        "SELECT 'SAL' || k.j, i, 'W' || i, 'ab' FROM n, (SELECT 1 AS j UNION SELECT 2 UNION SELECT 3) k"},
       "", 0, nullptr},
      // A key's last value, its TtaTav "1", cut away whole.
      {"TstPos.dat", "28k", "Zcs112Tta", "", "Zcs112Tta", 2, 2,
       {"INSERT INTO O2108Tta (TtaNum, TtaPos, TtaTxt, TtaTav) " + numbers(99) +
        "SELECT 'TAS' || k.j, i, 'Taste ' || i || ' mit einem langen Text', '1' "
        "FROM n, (SELECT 1 AS j UNION SELECT 2 UNION SELECT 3) k"},
       ",1,\n", 1,
       [](std::size_t d) {
         // Keys whose dates (25 characters at most) go into the file.
         std::vector<std::string> statements;
         for (int p = 1; p <= 8; ++p, d -= std::min<std::size_t>(d, 25)) {
           statements.push_back("INSERT INTO O2108Tta (TtaNum, TtaPos, TtaDat) VALUES ('TAS1', 'A" + N(p) + "', '" +
                                std::string(std::min<std::size_t>(d, 25), 'x') + "')");
         }
         return statements;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The rows in the order the cursors give them back: as inserted.
    auto load = [&](std::size_t shift) {
      test::Reset_Databases(GetParam());
      test::Apply_Schema(GetParam(), "source");
      test::Apply_Schema(GetParam(), "target");
      test::SqlSession source(GetParam().source_dsn);
      if (c.pad) {
        for (const std::string& statement : c.pad(shift)) source.Exec(statement);
      }
      Load_Source(source, c.terminals);
      for (const std::string& statement : c.more) source.Exec(statement);
      test::SqlSession target(GetParam().target_dsn);
      Load_Tenants(target);
    };
    load(0);
    std::string whole = Roomy_Run(GetParam(), c.file);
    ASSERT_GT(whole.size(), kCutBytes + 4000) << "the file does not fill the disk";
    if (c.pad) {
      const std::size_t marker = whole.rfind(c.marker, kCutBytes - c.cut_into);
      ASSERT_NE(marker, std::string::npos);
      ASSERT_LE(kCutBytes - c.cut_into - marker, 200u) << "more than the pad rows can take";
      load(kCutBytes - c.cut_into - marker);
      whole = Roomy_Run(GetParam(), c.file);
      ASSERT_EQ(whole.compare(kCutBytes - c.cut_into, c.marker.size(), c.marker), 0) << "the disk ends elsewhere";
    }
    const std::map<std::string, std::set<std::string>> reference = All_Target_Rows(GetParam());
    Empty_Target(GetParam());

    test::Tool_Root root;
    const Small_Disk disk(root.Work(), c.disk);
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs mounted (" << disk.Error() << "): test skipped";
    const test::Bounded_Result result =
        test::Run_Wendro_Bounded(root, {GetParam().source_dsn, GetParam().target_dsn}, {}, kBound);
    EXPECT_FALSE(result.timed_out);
    EXPECT_NE(result.console.find(std::string("Schreiben der Temporärdatei (") + c.file + ") fehlgeschlagen\n"),
              std::string::npos)
        << result.console;
    const std::string cut_file = test::Read_File(root.Work_File(c.file));
    EXPECT_EQ(cut_file, whole.substr(0, cut_file.size()));
    if (c.pad) {
      EXPECT_EQ(cut_file.size(), kCutBytes);
    }
    const std::string log = root.Run_Log();
    EXPECT_NE(log.find(std::string(c.file) + ": Schreibfehler -> Datei unvollständig.\n"), std::string::npos) << log;
    const std::size_t cut = log.find(std::string("\n") + c.file + ": Satz \"");
    EXPECT_NE(cut, std::string::npos) << log;
    if (cut != std::string::npos) {
      const std::string cut_line = log.substr(cut + 1, log.find('\n', cut + 1) - cut - 1);
      const std::string named_as = "\" abgeschnitten (Schreibfehler) -> nicht übernehmen.";
      EXPECT_EQ(cut_line.substr(cut_line.size() - std::min(cut_line.size(), named_as.size())), named_as) << log;
    }

    // The complete lines arrive, the cut one does not; nothing arrives
    // changed.
    const std::map<std::string, std::set<std::string>> arrived = All_Target_Rows(GetParam());
    const std::size_t lines = Complete_Lines(root.Work_File(c.file), c.kind);
    EXPECT_GT(lines, 0u);
    EXPECT_EQ(arrived.count(c.table) != 0 ? arrived.at(c.table).size() : 0, lines * static_cast<std::size_t>(c.copies));
    EXPECT_LT(lines * static_cast<std::size_t>(c.copies), reference.at(c.table).size());
    for (const auto& [table, rows] : arrived) {
      for (const std::string& row : rows) EXPECT_EQ(reference.at(table).count(row), 1u) << table << ": " << row;
    }

    // The cut line is named once, by the import, not again by the check.
    EXPECT_EQ(log.find(std::string("\n") + c.file + ": Satz \""), log.rfind(std::string("\n") + c.file + ": Satz \""))
        << log;
    // The verdict names the file the disk cut short.
    const std::string account = test::Account(root);
    EXPECT_NE(account.find("\nERGEBNIS: NICHT vollständig ("), std::string::npos) << account;
    EXPECT_NE(account.find(std::string("\nMangel: ") + c.file + ": "), std::string::npos) << account;
    EXPECT_NE(account.find(" Zeilen in der Datei (Schreibfehler)\n"), std::string::npos) << account;

    // The account shows the cut line as read and skipped in its table, and
    // no other line skipped.
    test::Expect_Account_Reconciles(root);
    for (const char* table : kTargetTables) {
      const std::vector<std::string> row = test::Account_Row(root, "IMPORT", table);
      ASSERT_GE(row.size(), 4u) << table << "\n" << test::Account(root);
      EXPECT_EQ(row[3], table == std::string(c.cut_table) ? "1" : "0") << table << "\n" << test::Account(root);
    }
  }
}

// An earlier run's Device.dat, cut by a disk that filled up then, lies in a
// working directory where this run can create no file: the import leaves it
// alone, so nothing of it (its cut last line least of all) arrives, and the
// verdict says what this run could not bring.
TEST_P(FullDisk, EarlierRunsFileIsNotImported) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: no read-only tmpfs can be mounted: test skipped";
  {
    test::SqlSession source(GetParam().source_dsn);
    Load_Source(source, 3);
    test::SqlSession target(GetParam().target_dsn);
    Load_Tenants(target);
  }
  test::Tool_Root root;
  Small_Disk disk(root.Work(), "64k");
  if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs mounted (" << disk.Error() << "): test skipped";
  test::Write_File(root.Work_File("Device.dat"), "LESINT,T1,1,1,0,5,0,1,1,Leser,intern,1,ZCI");
  ASSERT_TRUE(disk.Read_Only()) << disk.Error();
  const test::Tool_Result result = test::Run_Wendro(root, {GetParam().source_dsn, GetParam().target_dsn});
  EXPECT_EQ(result.exit_code, 90);  // the keyboard files cannot be read
  EXPECT_EQ(test::SqlSession(GetParam().target_dsn).Query_Lines("SELECT COUNT(*) FROM Zcs401Zls"),
            std::vector<std::string>{"0"});
  const std::string account = test::Account(root);
  EXPECT_NE(account.find("\nERGEBNIS: NICHT vollständig ("), std::string::npos) << account;
  EXPECT_NE(account.find("\nMangel: Device.dat: 0 von 9 Zeilen importiert (Datei nicht erzeugt)\n"), std::string::npos)
      << account;
  EXPECT_NE(account.find("\nDevice.dat               0           0           0              0  nicht erzeugt, "
                         "vorhandene Datei nicht übernommen\n"),
            std::string::npos)
      << account;
}

// The log folder on a small tmpfs. Each of the run's four files takes a page
// of 4 KiB when it is first written. On 16 KiB the not-taken file fills up
// mid-run (every reader refused by a target without its table), and so do
// the run log and the account; with a filler leaving one page, a run that
// is otherwise clean writes its not-taken file's head and nothing else. The
// console names each incomplete file and the lines it lost, and
// WENDRO_EXIT=ERGEBNIS never exits 0.
TEST_P(FullDisk, LogFilesThatFillUpAreNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: no tmpfs can be mounted for a disk that fills up: test skipped";
  struct Case {
    const char* what;
    std::size_t filler;  // bytes taken on the disk before the run
    bool readers_refused;
    std::vector<std::string> incomplete;  // the files the console names
  };
  const Case cases[] = {
      {"names file fills mid-run", 0, true,
       {"WendroRun#Log.txt", "WendroRun#NichtUebernommen.txt", "WendroRun#Bilanz.txt"}},
      {"full from the start", 12 * 1024, false, {"WendroRun#Log.txt", "WendroRun#Bilanz.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto load = [&] {
      test::Reset_Databases(GetParam());
      test::Apply_Schema(GetParam(), "source");
      test::Apply_Schema(GetParam(), "target");
      test::SqlSession source(GetParam().source_dsn);
      Load_Source(source, 300);
      test::SqlSession target(GetParam().target_dsn);
      Load_Tenants(target);
      if (c.readers_refused) target.Exec("DROP TABLE Zcs401Zls");
    };
    load();
    test::Tool_Root roomy;
    test::Run_Wendro_Bounded(roomy, {GetParam().source_dsn, GetParam().target_dsn}, {}, kBound);
    const std::string all_names = test::Read_File(roomy.Root() + "/Quorvalis_php/log/WendroRun#NichtUebernommen.txt");
    load();
    test::Tool_Root root;
    const std::string folder = root.Root() + "/Quorvalis_php/log";
    Small_Disk disk(folder, "16k");
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs mounted (" << disk.Error() << "): test skipped";
    if (c.filler > 0) test::Write_File(folder + "/filler", std::string(c.filler, 'x'));
    test::Run_Options options;
    options.extra_env = {"WENDRO_EXIT=ERGEBNIS"};
    const test::Bounded_Result result =
        test::Run_Wendro_Bounded(root, {GetParam().source_dsn, GetParam().target_dsn}, options, kBound);
    EXPECT_EQ(result.exit_code, 2) << result.console;
    EXPECT_NE(result.console.find("Schreiben der Bilanzdatei ../../Quorvalis_php/log/WendroRun#Bilanz.txt "
                                  "fehlgeschlagen\n"),
              std::string::npos)
        << result.console;
    for (const std::string& file : c.incomplete) {
      EXPECT_NE(result.console.find("Datei " + file + " unvollständig: "), std::string::npos) << file << "\n"
                                                                                               << result.console;
    }
    EXPECT_EQ(result.console.find("Datei WendroRun#Gekuerzt.txt"), std::string::npos) << result.console;
    // What the names file holds whole and what the console says it lost
    // make up what the roomy run named.
    const std::string names = test::Read_File(folder + "/WendroRun#NichtUebernommen.txt");
    const std::string label = "Datei WendroRun#NichtUebernommen.txt unvollständig: ";
    const std::size_t said = result.console.find(label);
    const long long lost = said == std::string::npos ? 0 : std::stoll(result.console.substr(said + label.size()));
    EXPECT_EQ(static_cast<long long>(std::count(names.begin(), names.end(), '\n')) + lost,
              static_cast<long long>(std::count(all_names.begin(), all_names.end(), '\n')))
        << result.console;
    if (c.readers_refused) {
      EXPECT_GT(lost, 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, FullDisk, testing::ValuesIn(test::All_Backends()), test::Backend_Name);

// ---------------------------------------------------------------------------
// Servers that stop under the tool, on clusters of these tests' own.

// The target rows of the generated installation, by key.
struct Target_Rows {
  std::map<std::string, std::string> terminals, readers, heads, positions, keyboards, keys;
};

Target_Rows Read_Target(test::SqlSession& target) {
  Target_Rows rows;
  rows.terminals = Rows_By_Key(target, "SELECT TrmNam, TrmMod, TrmTxt, TrmErf, TrmLiz, TrmMnd FROM Zcs1140Trm", 1);
  rows.readers = Rows_By_Key(target, "SELECT ZlsTrm, ZlsLes, ZlsTxt, ZlsErf FROM Zcs401Zls", 2);
  rows.heads = Rows_By_Key(target, "SELECT MstNam, MstLiz, MstMnd, MstTxt, MstErf FROM Zcs119Mst", 3);
  rows.positions = Rows_By_Key(target, "SELECT MsdSal, MsdLfd, MsdLiz, MsdMnd, MsdWrt FROM Zcs119Msd", 4);
  rows.keyboards = Rows_By_Key(target, "SELECT TtbNam, TtbLiz, TtbMnd, TtbTxt FROM Zcs110Ttb", 3);
  rows.keys = Rows_By_Key(target, "SELECT TtaNum, TtaPos, TtaLiz, TtaMnd, TtaTxt FROM Zcs112Tta", 4);
  return rows;
}

// Balance and keyboard tables, once per tenant: each copy arrived, or is
// named for its tenant, or the record is named because the tenants could
// not be walked.
void Expect_Tables_Reported(const Target_Rows& rows, const Log_Survey& log) {
  for (int k = 1; k <= kTables; ++k) {
    const std::string sal = "SAL" + N(k);
    const std::string tas = "TAS" + N(k);
    for (const Tenant& t : kTenants) {
      const std::string tenant = std::string(t.code) + "|" + t.number;
      const std::string mandant = std::string(" Mandant ") + t.code + "/" + t.number;
      EXPECT_TRUE(Arrived(rows.heads, sal + "|" + tenant, "Saldo " + N(k) + "|ZCImport") ||
                  log.Named("Saldotab. " + sal + mandant + " : nicht übernommen.") ||
                  log.Named("Saldotab. " + sal + " : nicht übernommen."))
          << sal << " " << tenant;
      EXPECT_TRUE(Arrived(rows.keyboards, tas + "|" + tenant, "Tasten " + N(k)) ||
                  log.Named("Tasttab. " + tas + mandant + " : nicht übernommen.") ||
                  log.Named("Tasttab. " + tas + " : nicht übernommen."))
          << tas << " " << tenant;
      for (int p = 1; p <= kPositions; ++p) {
        const std::string pos = " Pos. " + N(p);
        EXPECT_TRUE(Arrived(rows.positions, sal + "|" + N(p) + "|" + tenant, N(10 * k + p)) ||
                    log.Named("Saldotab. " + sal + pos + mandant + " : nicht übernommen.") ||
                    log.Named("Saldotab. " + sal + pos + " : nicht übernommen."))
            << sal << pos << " " << tenant;
        EXPECT_TRUE(Arrived(rows.keys, tas + "|" + N(p) + "|" + tenant, "Taste " + N(p)) ||
                    log.Named("Tasttab. " + tas + pos + mandant + " : nicht übernommen.") ||
                    log.Named("Tasttab. " + tas + pos + " : nicht übernommen."))
            << tas << pos << " " << tenant;
      }
    }
  }
}

// The target database "tgt" of a cluster of the test's own, with the schema
// and the tenants, and a SQLite source of the given terminals.
void Prepare_Target_And_Source(test::Pg_Cluster& cluster, int terminals) {
  test::SqlSession(cluster.Dsn("WFADMIN")).Exec("CREATE DATABASE tgt ENCODING 'UTF8' TEMPLATE template0");
  {
    test::SqlSession target(cluster.Dsn("WFTGT"));
    target.Exec("CREATE SCHEMA zcsystem");
    test::Apply_Schema_To(target, "target");
    Load_Tenants(target, kServerFaultTenants);
  }
  const test::Backend sqlite{"SQLite", "WSRC", "WTGT", false};
  test::Reset_Databases(sqlite);
  test::Apply_Schema(sqlite, "source");
  test::SqlSession source("WSRC");
  Load_Source(source, terminals);
}

// Whether the tool, started against the cluster's target, is caught while
// its terminals arrive (ten of them are there).
bool Caught_Importing(test::Pg_Cluster& cluster, test::Background_Program& tool) {
  test::SqlSession watch(cluster.Dsn("WFTGT"));
  const bool importing = test::Poll_Until(
      [&] {
        const std::vector<std::string> count = watch.Query_Lines("SELECT COUNT(*) FROM Zcs1140Trm");
        return (count.size() == 1 && std::stoi(count[0]) >= 10) || !tool.Running();
      },
      kBound);
  return importing && tool.Running();
}

// The tool started on the cluster's target (ini's data sources) with
// 1000 terminals in the source, and caught while they arrive.
bool Start_Caught_Importing(test::Pg_Cluster& cluster, const test::Scoped_Odbc_Ini& ini, const test::Tool_Root& root,
                            test::Background_Program& tool, std::vector<std::string> env = {}) {
  Prepare_Target_And_Source(cluster, 1000);
  test::Run_Options options;
  options.extra_env = {ini.Env()};
  options.extra_env.insert(options.extra_env.end(), env.begin(), env.end());
  return tool.Start(WENDRO_EXE, {"WSRC", cluster.Dsn("WFTGT")}, root.Work(), options) &&
         Caught_Importing(cluster, tool);
}

// The rows a table of the account reports as arrived (inserted and
// updated), over all its tenants.
long long Arrived_In_Account(const test::Tool_Root& root, const char* table) {
  long long arrived = 0;
  for (const char* tenant : {"", "01000/1", "02000/2", "03000/3"}) {
    const std::vector<std::string> row = test::Account_Row(root, "IMPORT", table, tenant);
    if (row.size() == 8) arrived += std::stoll(row[4]) + std::stoll(row[5]);
    if (*tenant == '\0' && !row.empty() && row[1] == "-") break;
  }
  return arrived;
}

// A target server that the test stops hard and starts again.
struct Stoppable_Target {
  std::string dsn;
  std::string ini_env;  // ODBCINI=... with the target's data source
  std::function<bool()> stop;
  std::function<bool()> start;
};

// The target stops hard in the middle of the import, inside a batch of
// target rows (and, for comparison, with one commit per row). A record that
// did not arrive is named and counted as not taken, although the batch's
// statements had reported its rows before the commit that lost them; the
// verdict is not clean. A record that arrived is not named, but for those of
// the one commit in flight at the stop: the server may have kept it while its
// answer was lost, and the tool, not knowing, names them (never the reverse).
// A second run on the restarted server completes the terminals and readers.
// The target holds its schema and tenants.
void Stop_Target_Under_The_Import(const Stoppable_Target& server, const char* batch, long long rows_per_commit) {
  SCOPED_TRACE(batch);
  const test::Backend sqlite{"SQLite", "WSRC", "WTGT", false};
  test::Reset_Databases(sqlite);
  test::Apply_Schema(sqlite, "source");
  constexpr int kTerminals = 1000;  // a few seconds of import
  {
    test::SqlSession source("WSRC");
    Load_Source(source, kTerminals);
  }

  test::Tool_Root root;
  test::Background_Program tool;
  test::Run_Options options;
  options.extra_env = {server.ini_env, batch};
  ASSERT_TRUE(tool.Start(WENDRO_EXE, {"WSRC", server.dsn}, root.Work(), options));
  {
    test::SqlSession watch(server.dsn);
    // Past the first batch of terminals, inside a later one.
    const bool importing = test::Poll_Until(
        [&] {
          const std::vector<std::string> count = watch.Query_Lines("SELECT COUNT(*) FROM Zcs1140Trm");
          return (count.size() == 1 && std::stoi(count[0]) >= 300) || !tool.Running();
        },
        kBound);
    ASSERT_TRUE(importing && tool.Running()) << "the import was not caught under way";
  }
  ASSERT_TRUE(server.stop());
  ASSERT_TRUE(tool.Wait_For(kBound)) << "the tool hung after the target stopped";
  // Each phase read its files; statement failures go to the run log only.
  EXPECT_EQ(tool.Exit_Code(), 0);
  EXPECT_EQ(tool.Console(), "");

  const Log_Survey log = Survey(root.Run_Log());
  EXPECT_TRUE(log.started && log.ended);
  EXPECT_TRUE(log.unexpected.empty()) << Show(log);
  EXPECT_TRUE(log.Failed("SQL_Insert_Trm")) << Show(log);
  EXPECT_TRUE(log.Failed("SQL_Open_MndNumAll")) << Show(log);
  // The account names the lost connection as a link of its own, and counts
  // each record the tenant walk could not reach once for each tenant.
  // The target stays down: the read-back cannot reach it again, and the
  // account says so and from which record on the connection was gone.
  EXPECT_EQ(log.reconnects,
            (std::vector<std::string>{"Ziel nach Verbindungsverlust nicht erreichbar: Prüfung nicht durchgeführt."}));
  const std::string account = test::Account(root);
  EXPECT_NE(account.find("\nERGEBNIS: NICHT vollständig ("), std::string::npos) << account;
  EXPECT_NE(account.find("\nMangel: Verbindung zum Ziel verloren\n"), std::string::npos) << account;
  EXPECT_NE(account.find("\nnicht durchgeführt (Ziel nach Verbindungsverlust nicht erreichbar)\n"), std::string::npos)
      << account;
  EXPECT_NE(account.find("\nVerbindung zum Ziel verloren ab   : Zcs"), std::string::npos) << account;
  test::Expect_Account_Reconciles(root);
  // A record whose tenants could not be walked for want of the connection
  // is named with the connection as its reason.
  const std::string names = test::Read_File(root.Root() + "/Quorvalis_php/log/WendroRun#NichtUebernommen.txt");
  EXPECT_NE(names.find("\tTAS1\t\t\tVerbindung verloren ("), std::string::npos) << names;
  EXPECT_EQ(names.find("Mandantenliste abgebrochen"), std::string::npos) << names;

  ASSERT_TRUE(server.start());
  {
    test::SqlSession target(server.dsn);
    const Target_Rows rows = Read_Target(target);
    int arrived = 0;
    long long terminals_in_doubt = 0, readers_in_doubt = 0;
    // Arrived, or named: one of the two, or both for a record in doubt.
    const auto reported = [&](bool here, bool named, long long& in_doubt) {
      in_doubt += here && named;
      return here || named;
    };
    for (int i = 1; i <= kTerminals; ++i) {
      const std::string name = "T" + N(i);
      const bool here = Arrived(rows.terminals, name, "3527-010|Text " + N(i) + "|ZCImport|01000|1");
      arrived += here;
      EXPECT_TRUE(reported(here, log.Named("Terminal " + name + " : nicht übernommen."), terminals_in_doubt)) << name;
      EXPECT_TRUE(reported(Arrived(rows.readers, name + "|2", "L" + N(i) + "|ZCImport"),
                           log.Named("Leser " + name + "/2 : nicht übernommen."), readers_in_doubt))
          << name << "/2";
    }
    EXPECT_GE(arrived, 300);
    EXPECT_LT(arrived, kTerminals);
    for (int k = 1; k <= kTables; ++k) {
      const std::string name = "TSM" + N(k);
      EXPECT_TRUE(reported(Arrived(rows.terminals, name, "3527-010|NULL|ZCImport(Zcs114Tsm)|01000|1"),
                           log.Named("Terminal " + name + " : nicht übernommen."), terminals_in_doubt))
          << name;
    }
    EXPECT_LE(terminals_in_doubt + readers_in_doubt, rows_per_commit);
    Expect_Tables_Reported(rows, log);
    // The account counts what the run log names: a record in doubt as not taken.
    EXPECT_EQ(Arrived_In_Account(root, "Zcs1140Trm"), static_cast<long long>(rows.terminals.size()) - terminals_in_doubt);
    EXPECT_EQ(Arrived_In_Account(root, "Zcs401Zls"), static_cast<long long>(rows.readers.size()) - readers_in_doubt);
    for (const auto& [table, found] : {std::pair{"Zcs119Msd", rows.positions.size()}, {"Zcs112Tta", rows.keys.size()}}) {
      const long long counted = Arrived_In_Account(root, table);
      EXPECT_LE(counted, static_cast<long long>(found)) << table;
      EXPECT_GE(counted + rows_per_commit, static_cast<long long>(found)) << table;
    }
  }

  test::Tool_Root again;
  const test::Tool_Result second = test::Run_Wendro(again, {"WSRC", server.dsn}, {server.ini_env, batch});
  EXPECT_EQ(second.exit_code, 0);
  test::SqlSession target(server.dsn);
  const Target_Rows rows = Read_Target(target);
  EXPECT_EQ(rows.terminals.size(), static_cast<std::size_t>(kTerminals + kTables));
  EXPECT_EQ(rows.readers.size(), static_cast<std::size_t>(kTerminals));
}

// With one commit per row, and in batches of the default size.
struct Batch_Setting {
  const char* env;
  long long rows_per_commit;
};
constexpr Batch_Setting kBatchSettings[] = {{"WENDRO_BATCH=1", 1}, {"WENDRO_BATCH=", 256}};

// PostgreSQL, stopped at once (an immediate shutdown: the server's
// processes end without a checkpoint).
TEST(ServerFaults, TargetStoppedDuringTheImport) {
  WENDRO_REQUIRE_CLUSTER();
  for (const Batch_Setting& batch : kBatchSettings) {
    test::Pg_Cluster cluster;
    ASSERT_TRUE(cluster.Running()) << cluster.Error();
    const test::Scoped_Odbc_Ini ini(cluster.Dsn_Section("WFADMIN", "postgres") + cluster.Dsn_Section("WFTGT", "tgt"));
    test::SqlSession(cluster.Dsn("WFADMIN")).Exec("CREATE DATABASE tgt ENCODING 'UTF8' TEMPLATE template0");
    {
      test::SqlSession target(cluster.Dsn("WFTGT"));
      target.Exec("CREATE SCHEMA zcsystem");
      test::Apply_Schema_To(target, "target");
      Load_Tenants(target, kServerFaultTenants);
    }
    Stop_Target_Under_The_Import({cluster.Dsn("WFTGT"), ini.Env(), [&] { return cluster.Stop_Immediately(); },
                                  [&] { return cluster.Start(); }},
                                 batch.env, batch.rows_per_commit);
  }
}

// The target stops while the first balance position goes in, once the
// balance heads have met every tenant (in batches, inside the statement that
// carries the position's copies for every tenant): no position arrives, each
// is named for each tenant, and the keyboard tables, whose tenant walk
// then cannot open, miss each of their records for each tenant the run
// knows, and the not-taken file names each copy with the lost connection as
// the reason.
TEST(ServerFaults, TargetStoppedAfterTheTenantsWereMetCountsPerTenant) {
  WENDRO_REQUIRE_CLUSTER();
  for (const Batch_Setting& batch : kBatchSettings) {
    SCOPED_TRACE(batch.env);
    test::Pg_Cluster cluster;
    ASSERT_TRUE(cluster.Running()) << cluster.Error();
    const test::Scoped_Odbc_Ini ini(cluster.Dsn_Section("WFADMIN", "postgres") + cluster.Dsn_Section("WFTGT", "tgt"));
    Prepare_Target_And_Source(cluster, 5);
    {
      // The first position waits in the server until the test stops it.
      test::SqlSession target(cluster.Dsn("WFTGT"));
      target.Exec("CREATE FUNCTION zcsystem.hold_position() RETURNS trigger LANGUAGE plpgsql AS "
                  "$$ BEGIN PERFORM pg_sleep(60); RETURN NEW; END $$");
      target.Exec("CREATE TRIGGER hold_position BEFORE INSERT ON zcsystem.Zcs119Msd FOR EACH ROW "
                  "EXECUTE FUNCTION zcsystem.hold_position()");
    }
    test::Tool_Root root;
    test::Background_Program tool;
    test::Run_Options options;
    options.extra_env = {ini.Env(), batch.env};
    ASSERT_TRUE(tool.Start(WENDRO_EXE, {"WSRC", cluster.Dsn("WFTGT")}, root.Work(), options));
    {
      test::SqlSession watch(cluster.Dsn("WFADMIN"));
      const bool held = test::Poll_Until(
          [&] {
            return watch.Query_Lines("SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep'") ==
                       std::vector<std::string>{"1"} ||
                   !tool.Running();
          },
          kBound);
      ASSERT_TRUE(held && tool.Running()) << "the first position was not caught";
    }
    ASSERT_TRUE(cluster.Stop_Immediately()) << cluster.Error();
    ASSERT_TRUE(tool.Wait_For(kBound)) << "the tool hung after the target stopped";

    const std::string account = test::Account(root);
    EXPECT_NE(account.find("\nMangel: Verbindung zum Ziel verloren\n"), std::string::npos) << account;
    EXPECT_EQ(account.find("Mandantenliste abgebrochen"), std::string::npos) << account;
    EXPECT_TRUE(test::Account_Row(root, "IMPORT", "Zcs110Ttb", "-").empty()) << account;
    const Log_Survey log = Survey(root.Run_Log());
    EXPECT_TRUE(log.Failed("SQL_Insert_Zcs119Msd")) << Show(log);
    for (const Tenant& t : kTenants) {
      const std::string tenant = std::string(t.code) + "/" + t.number;
      EXPECT_TRUE(log.Named("Saldotab. SAL1 Pos. 1 Mandant " + tenant + " : nicht übernommen.")) << Show(log);
      const std::vector<std::string> positions = test::Account_Row(root, "IMPORT", "Zcs119Msd", tenant);
      ASSERT_EQ(positions.size(), 8u) << account;
      // Inserted and updated none; every position read is not taken.
      EXPECT_EQ(positions[4], "0") << account;
      EXPECT_EQ(positions[5], "0") << account;
      EXPECT_EQ(positions[7], positions[2]) << account;
    }
    for (const Tenant& t : kTenants) {
      const std::string tenant = std::string(t.code) + "/" + t.number;
      for (const auto& [table, records] : {std::pair{"Zcs110Ttb", kTables}, {"Zcs112Tta", kTables * kPositions}}) {
        // Table, tenant, read, skipped, inserted, updated, there, not taken.
        EXPECT_EQ(test::Account_Row(root, "IMPORT", table, tenant),
                  (std::vector<std::string>{table, tenant, N(records), "0", "0", "0", "0", N(records)}))
            << table << " " << tenant << "\n" << account;
      }
    }
    test::Expect_Account_Reconciles(root);

    // Each copy once, for its tenant, with the loss as its reason.
    const std::string names = test::Read_File(root.Root() + "/Quorvalis_php/log/WendroRun#NichtUebernommen.txt");
    std::map<std::string, int> named;
    for (std::size_t at = 0; at < names.size();) {
      const std::size_t end = names.find('\n', at);
      const std::string line = names.substr(at, end - at);
      at = end == std::string::npos ? names.size() : end + 1;
      const std::size_t reason = line.rfind('\t');
      if (line.rfind("Zcs11", 0) != 0 || line.find("\tTAS") == std::string::npos) continue;
      EXPECT_EQ(line.substr(reason + 1, 21), "Verbindung verloren (") << line;
      const std::size_t tenant_end = line.find('\t', line.find('\t') + 1);
      ++named[line.substr(0, tenant_end)];
    }
    std::map<std::string, int> expected;
    for (const Tenant& t : kTenants) {
      const std::string tenant = std::string(t.code) + "/" + t.number;
      expected["Zcs110Ttb\t" + tenant] = kTables;
      expected["Zcs112Tta\t" + tenant] = kTables * kPositions;
    }
    EXPECT_EQ(named, expected) << names;
    EXPECT_EQ(names.find("\t-\tTAS"), std::string::npos) << names;
  }
}

// MariaDB, its server process killed by its pid.
TEST(ServerFaults, MariadbTargetKilledDuringTheImport) {
  const std::string why = test::My_Server::Unavailable();
  if (!why.empty()) {
    if (test::Mariadb_Required()) FAIL() << why;
    GTEST_SKIP() << why << ": test skipped";
  }
  for (const Batch_Setting& batch : kBatchSettings) {
    test::My_Server server;
    ASSERT_TRUE(server.Running() && server.Error().empty()) << server.Error();
    const test::Scoped_Odbc_Ini ini(server.Dsn_Section("WMYFTGT"));
    {
      test::SqlSession target(server.Dsn("WMYFTGT"));
      test::Apply_Schema_To(target, "target");
      Load_Tenants(target, kServerFaultTenants);
    }
    Stop_Target_Under_The_Import({server.Dsn("WMYFTGT"), ini.Env(),
                                  [&] {
                                    server.Kill();
                                    return true;
                                  },
                                  [&] { return server.Start(); }},
                                 batch.env, batch.rows_per_commit);
  }
}

// Ctrl-C during the import: while the run is under way its account file holds
// the head that says so; the interrupt finishes the account with what was
// known then, and the not-taken file holds what the run named so far.
TEST(ServerFaults, CtrlCFinishesTheAccount) {
  WENDRO_REQUIRE_CLUSTER();
  test::Pg_Cluster cluster;
  ASSERT_TRUE(cluster.Running()) << cluster.Error();
  const test::Scoped_Odbc_Ini ini(cluster.Dsn_Section("WFADMIN", "postgres") + cluster.Dsn_Section("WFTGT", "tgt"));
  test::Tool_Root root;
  test::Background_Program tool;
  ASSERT_TRUE(Start_Caught_Importing(cluster, ini, root, tool)) << "the import was not caught under way";
  const std::string head = test::Account(root);
  tool.Signal(SIGINT);
  ASSERT_TRUE(tool.Wait_For(kBound)) << "the tool did not end on Ctrl-C";
  EXPECT_EQ(tool.Exit_Code(), 130);
  EXPECT_NE(head.find("\nERGEBNIS: Lauf nicht beendet\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("EXPORT"), std::string::npos) << head;

  const std::string account = test::Account(root);
  EXPECT_NE(account.find("\nLauf abgebrochen                  : mit Strg+C, Stand beim Abbruch\n"), std::string::npos)
      << account;
  EXPECT_NE(account.find("\nERGEBNIS: Lauf nicht beendet (Strg+C)"), std::string::npos) << account;
  const std::vector<std::string> terminals = test::Account_Row(root, "IMPORT", "Zcs1140Trm");
  ASSERT_EQ(terminals.size(), 8u) << account;
  EXPECT_GT(std::stoi(terminals[4]), 0) << account;
  EXPECT_LT(std::stoi(terminals[2]), 1003) << account;
  // The batch under way was committed before the account was finished: the
  // terminals it counts as inserted are the target's.
  EXPECT_EQ(test::SqlSession(cluster.Dsn("WFTGT")).Query_Lines("SELECT COUNT(*) FROM Zcs1140Trm"),
            (std::vector<std::string>{terminals[4]}))
      << account;
  EXPECT_NE(root.Run_Log().find("\nLauf mit Strg+C abgebrochen.\n"), std::string::npos);
  EXPECT_TRUE(test::File_Exists(root.Root() + "/Quorvalis_php/log/WendroRun#NichtUebernommen.txt"));
}

// The lines the read-back writes after the target was lost are the tool's
// words like every other: in a cp1252 installation the run log holds them
// in cp1252, and no line of it in UTF-8.
TEST(ServerFaults, LinesAfterALostTargetInTheCodePage) {
  WENDRO_REQUIRE_CLUSTER();
  test::Pg_Cluster cluster;
  ASSERT_TRUE(cluster.Running()) << cluster.Error();
  const test::Scoped_Odbc_Ini ini(cluster.Dsn_Section("WFADMIN", "postgres") + cluster.Dsn_Section("WFTGT", "tgt"));
  test::Tool_Root root;
  test::Background_Program tool;
  ASSERT_TRUE(Start_Caught_Importing(cluster, ini, root, tool, {"WENDRO_CODEPAGE=CP1252"}))
      << "the import was not caught under way";
  ASSERT_TRUE(cluster.Stop_Immediately());
  ASSERT_TRUE(tool.Wait_For(kBound)) << "the tool hung after the target stopped";
  const std::string log = root.Run_Log();
  EXPECT_NE(log.find("\nZiel nach Verbindungsverlust nicht erreichbar: Pr\xFC" "fung nicht durchgef\xFC" "hrt.\n"),
            std::string::npos)
      << log;
  // Every umlaut of the tool's words is one byte in cp1252; UTF-8 would give
  // two, the first of them 0xC3.
  EXPECT_EQ(log.find('\xC3'), std::string::npos) << log;
}

// The source goes while its terminals are being written. The tool carries
// on: it reports what it could not read, and imports what it wrote.
TEST(ServerFaults, SourceGoneDuringTheExport) {
  WENDRO_REQUIRE_CLUSTER();
  test::Pg_Cluster cluster;
  ASSERT_TRUE(cluster.Running()) << cluster.Error();
  const test::Scoped_Odbc_Ini ini(cluster.Dsn_Section("WFADMIN", "postgres") + cluster.Dsn_Section("WFSRC", "src") +
                                  cluster.Dsn_Section("WFTGT", "tgt"));
  constexpr int kTerminals = 2000;
  {
    test::SqlSession admin(cluster.Dsn("WFADMIN"));
    admin.Exec("CREATE DATABASE src ENCODING 'UTF8' TEMPLATE template0");
    admin.Exec("CREATE DATABASE tgt ENCODING 'UTF8' TEMPLATE template0");
  }
  {
    test::SqlSession source(cluster.Dsn("WFSRC"));
    source.Exec("CREATE SCHEMA zcsystem");
    test::Apply_Schema_To(source, "source");
    Load_Source(source, kTerminals);
    test::SqlSession target(cluster.Dsn("WFTGT"));
    target.Exec("CREATE SCHEMA zcsystem");
    test::Apply_Schema_To(target, "target");
    Load_Tenants(target, kServerFaultTenants);
  }
  const test::Backend sqlite{"SQLite", "WSRC", "WTGT", false};

  struct Case {
    std::string target;
    bool target_on_the_source_server;
  };
  // A target of its own is imported into; a target on the same server
  // cannot be connected, and the transfer files stay for a later run.
  for (const Case& c : {Case{"WTGT", false}, Case{cluster.Dsn("WFTGT"), true}}) {
    SCOPED_TRACE(c.target);
    test::Reset_Databases(sqlite);
    test::Apply_Schema(sqlite, "target");
    {
      test::SqlSession target("WTGT");
      Load_Tenants(target, kServerFaultTenants);
    }
    if (!cluster.Running()) {
      ASSERT_TRUE(cluster.Start()) << cluster.Error();
    }

    test::Tool_Root root;
    test::Background_Program tool;
    test::Run_Options options;
    options.extra_env = {ini.Env()};
    ASSERT_TRUE(tool.Start(WENDRO_EXE, {cluster.Dsn("WFSRC"), c.target}, root.Work(), options));
    const std::string device_file = root.Work_File("Device.dat");
    const bool exporting = test::Poll_Until(
        [&] { return (fs::exists(device_file) && fs::file_size(device_file) > 0) || !tool.Running(); }, kBound);
    ASSERT_TRUE(exporting && tool.Running()) << "the export was not caught under way";
    ASSERT_TRUE(cluster.Stop_Immediately()) << cluster.Error();
    ASSERT_TRUE(tool.Wait_For(kBound)) << "the tool hung after the source went";

    const Log_Survey log = Survey(root.Run_Log());
    EXPECT_TRUE(log.unexpected.empty()) << Show(log);
    // The rest of each source table was not read: its cursor says so.
    for (const char* cursor : {"SQL_Open_SldKopfAlt", "SQL_Open_TstKopfAlt", "SQL_Open_Zcs114Tsm"}) {
      EXPECT_TRUE(log.Failed(cursor)) << cursor << " " << Show(log);
    }
    const bool terminals_broken_off = log.Failed("SQL_Fetch_TermAlt");

    std::set<std::string> reached;  // terminals written to Device.dat or named
    const Exported exported = Read_Device_File(device_file);
    Target_Rows rows;
    if (!c.target_on_the_source_server) {
      EXPECT_EQ(tool.Exit_Code(), 0);
      EXPECT_EQ(tool.Console(), "");
      EXPECT_TRUE(log.ended);
      test::SqlSession target("WTGT");
      rows = Read_Target(target);
    } else {
      EXPECT_EQ(tool.Exit_Code(), 255);
      EXPECT_EQ(tool.Console(), "Datenbankverbindung fehlgeschlagen, Fehler: -1\n");
      EXPECT_FALSE(log.ended);
      EXPECT_EQ(log.connects, std::vector<std::string>{"Verbinden mit Ziel-Datenbank fehlgeschlagen, Fehler: -1"});
    }
    // Terminals come in the order they were written; all up to the last
    // one reached must have been reached.
    int last_reached = 0;
    for (int i = 1; i <= kTerminals; ++i) {
      const std::string number = N(i);  // not "T" + a temporary: gcc 12 warns falsely
      const std::string name = "T" + number;
      if (exported.terminals.count(name) || log.Named("Terminal " + name + " : nicht übernommen.")) last_reached = i;
    }
    EXPECT_GT(last_reached, 0);
    EXPECT_TRUE(last_reached == kTerminals || terminals_broken_off) << "terminals after T" << last_reached;
    EXPECT_LT(last_reached, kTerminals) << "the source went only after the terminals";
    for (int i = 1; i <= last_reached; ++i) {
      const std::string name = "T" + N(i);
      const bool named = log.Named("Terminal " + name + " : nicht übernommen.");
      const bool readers_named = log.Named("Terminal " + name + " : Leser nicht übernommen.");
      EXPECT_TRUE(exported.terminals.count(name) || named) << name;
      EXPECT_TRUE(exported.readers.count(name + "/2") || readers_named) << name << "/2";
      if (c.target_on_the_source_server) continue;
      EXPECT_TRUE(Arrived(rows.terminals, name, "3527-010|Text " + N(i) + "|ZCImport|01000|1") || named) << name;
      EXPECT_TRUE(Arrived(rows.readers, name + "|2", "L" + N(i) + "|ZCImport") || readers_named) << name << "/2";
    }
    if (c.target_on_the_source_server) {
      ASSERT_TRUE(cluster.Start()) << cluster.Error();
      EXPECT_EQ(test::SqlSession(cluster.Dsn("WFTGT")).Query_Lines("SELECT COUNT(*) FROM Zcs1140Trm"),
                std::vector<std::string>{"0"});
      for (const char* file : kTransferFiles) EXPECT_TRUE(test::File_Exists(root.Work_File(file))) << file;
    }
  }
}

}  // namespace
}  // namespace wendro
