// The verdict of whole runs: the clean line only where every link of the
// chain of counts holds, and otherwise one line per broken link.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/account_check.h"
#include "support/pg_cluster.h"
#include "support/test_env.h"

namespace wendro {
namespace {

namespace fs = std::filesystem;

const std::string kClean = "\nERGEBNIS: Alles übernommen und geprüft.\n";

struct Verdict_Case {
  const char* name;
  // Changes the sample installation, or the working directory, before the run.
  std::function<void(test::SqlSession& source, test::SqlSession& target, const test::Tool_Root& root)> prepare;
  std::string source = "WSRC";
  std::string target = "WTGT";
  int exit_code = 0;
  std::vector<std::string> lines;  // in the account, in this order
  std::string console = {};        // contained in what the run printed
};

void PrintTo(const Verdict_Case& c, std::ostream* os) { *os << c.name; }

void Nothing(test::SqlSession&, test::SqlSession&, const test::Tool_Root&) {}

const std::vector<Verdict_Case>& Cases() {
  static const std::vector<Verdict_Case> cases = {
      {"LeaveOutsByRuleKeepTheVerdictClean", Nothing, "WSRC", "WTGT", 0,
       {kClean,
        "Nach Regel ausgelassen, kein Mangel: Zcs1140Trm 1 Satz ohne Kommunikationsparameter (OhneKomm)\n",
        "Nach Regel ausgelassen, kein Mangel: O2101SalTab 1 Satz keinem Terminal zugeordnet (KeinTerminal)\n",
        "Nach Regel ausgelassen, kein Mangel: G2101SalLst 1 Satz nie gelesen, Saldotabelle keinem Terminal "
        "zugeordnet\n"}},
      // Rows that no parent row names are never read, by rule: the rules
      // reach a reader, position or key only through its terminal or table.
      // A terminal in both terminal tables has its reader read twice.
      {"RowsOfNoParentAreLeftOutByRule",
       [](test::SqlSession& source, test::SqlSession&, const test::Tool_Root&) {
         source.Exec("INSERT INTO Zcs401Zls (ZlsTrm, ZlsLes) VALUES ('ABGEBAUT', '1')");
         source.Exec("INSERT INTO G2101SalLst (TsaSal, TsaLfd) VALUES ('SALDO5', '1')");
         source.Exec("INSERT INTO O2108Tta (TtaNum, TtaPos) VALUES ('TAST09', '1')");
         source.Exec("INSERT INTO Zcs114Tsm (TsmNam, TsmTyp, TsmTas, TsmSal) VALUES ('TOR2', '3672-001', 'TAST02', "
                     "'SALDO1')");
       },
       "WSRC", "WTGT", 0,
       {"\nZcs401Zls    Device.dat          7            7            0         0             0               0    "
        "        0        7           1\n",
        "\nG2101SalLst  SldPos.dat          3            3            0         0             0               0    "
        "        0        5           2\n",
        kClean,
        "Nach Regel ausgelassen, kein Mangel: Zcs401Zls 1 Satz nie gelesen, Terminal nicht in der Quelle\n",
        "Hinweis: Zcs401Zls 1 Satz ein weiteres Mal gelesen, Terminal mehrfach in der Quelle\n",
        "Nach Regel ausgelassen, kein Mangel: G2101SalLst 1 Satz nie gelesen, Saldotabelle nicht in der Quelle\n",
        "Nach Regel ausgelassen, kein Mangel: G2101SalLst 1 Satz nie gelesen, Saldotabelle keinem Terminal "
        "zugeordnet\n",
        "Nach Regel ausgelassen, kein Mangel: O2108Tta 1 Satz nie gelesen, Tastaturtabelle nicht in der Quelle\n"}},
      // A data source without a database file: nothing read from it is
      // there, nothing written to it would last.
      {"SourceWithoutDatabaseFileIsRefused", Nothing, "WMEM", "WTGT", 255,
       {"\nERGEBNIS: Lauf vorzeitig beendet, Status -1 - Einzelheiten in WendroRun#Log.txt.\n"},
       "Datenquelle WMEM: SQLite ohne Datenbankdatei (nur im Arbeitsspeicher) - abgelehnt\n"},
      {"TargetWithoutDatabaseFileIsRefused", Nothing, "WSRC", "WMEM", 255,
       {"\nERGEBNIS: Lauf vorzeitig beendet, Status -1 - Einzelheiten in WendroRun#Log.txt.\n"},
       "Datenquelle WMEM: SQLite ohne Datenbankdatei (nur im Arbeitsspeicher) - abgelehnt\n"},
      // The reader cursor of LAGER3 breaks off on its reader 9, a value the
      // server fails to work out; the driver fetches ahead, so the
      // cursor gives neither of the two readers.
      {"ReaderCursorThatBreaksOff",
       [](test::SqlSession& source, test::SqlSession&, const test::Tool_Root&) {
         source.Exec("ALTER TABLE Zcs401Zls RENAME TO Zcs401Zls_Zeilen");
         source.Exec("CREATE VIEW Zcs401Zls AS SELECT ZlsTrm, ZlsLes, ZlsZko, ZlsAus, ZlsTfr, ZlsTvr, ZlsEin, ZlsAdr, "
                     "CASE WHEN ZlsLes = '9' THEN abs(-9223372036854775807 - 1) ELSE ZlsTxt END AS ZlsTxt, ZlsKtx, "
                     "ZlsSta, ZlsErf FROM Zcs401Zls_Zeilen");
       },
       "WSRC", "WTGT", 0,
       {"\nERGEBNIS: NICHT vollständig (1 Mangel)\n", "Mangel: Zcs401Zls: 4 von 6 Zeilen gelesen (Leseabbruch)\n"}},
      // Without the table every reader cursor breaks off, and its rows are
      // not counted either.
      {"ReaderCursorsThatBreakOff",
       [](test::SqlSession& source, test::SqlSession&, const test::Tool_Root&) {
         source.Exec("DROP TABLE Zcs401Zls");
       },
       "WSRC", "WTGT", 0,
       {"\nERGEBNIS: NICHT vollständig (2 Mängel)\n", "Mangel: Zcs401Zls: Bestand nicht gezählt\n",
        "Mangel: Zcs401Zls: Leseabbruch, 6 Cursor vorzeitig beendet\n"}},
      // Device.dat cannot be created: its rows are named as not imported,
      // and nothing that lies there is taken.
      {"DeviceFileNotCreated",
       [](test::SqlSession&, test::SqlSession&, const test::Tool_Root& root) {
         fs::create_directories(root.Work_File("Device.dat"));
       },
       "WSRC", "WTGT", 0,
       {"\nERGEBNIS: NICHT vollständig (4 Mängel)\n", "Mangel: Zcs1140Trm: 0 von 3 Zeilen gelesen\n",
        "Mangel: Zcs114Tsm: 0 von 3 Zeilen gelesen\n", "Mangel: Zcs401Zls: 0 von 6 Zeilen gelesen\n",
        "Mangel: Device.dat: 0 von 12 Zeilen importiert (Datei nicht erzeugt)\n"}},
      // A tenant the tenant table lists twice gets each record once; the
      // counts reconcile for it.
      {"TenantListedTwice",
       [](test::SqlSession&, test::SqlSession& target, const test::Tool_Root&) {
         target.Exec("INSERT INTO ZCS112MND (MNDLIZ, MNDNUM, MNDSCH) VALUES ('02000', '2', 'WERK2')");
       },
       "WSRC", "WTGT", 0,
       {kClean, "Hinweis: Mandant 02000/2 steht mehrfach in ZCS112MND, einmal beschrieben\n"}},
      // A tenant row without a number: the keyboard heads go to the scheme
      // tenant in its place, and still count for that row.
      {"TenantWithoutNumber",
       [](test::SqlSession&, test::SqlSession& target, const test::Tool_Root&) {
         target.Exec("INSERT INTO ZCS112MND (MNDLIZ, MNDNUM, MNDSCH) VALUES ('03000', NULL, 'WERK3')");
       },
       "WSRC", "WTGT", 0,
       {kClean}},
  };
  return cases;
}

class Verdict : public testing::TestWithParam<Verdict_Case> {};

TEST_P(Verdict, AccountShowsItsLines) {
  const Verdict_Case& c = GetParam();
  const test::Backend sqlite = test::All_Backends().front();
  test::Reset_Databases(sqlite);
  test::Apply_Schema(sqlite, "source");
  test::Apply_Schema(sqlite, "target");
  test::Tool_Root root;
  {
    test::SqlSession source(sqlite.source_dsn);
    test::Apply_Sample(source, "source");
    test::SqlSession target(sqlite.target_dsn);
    test::Apply_Sample(target, "target");
    c.prepare(source, target, root);
  }
  const test::Tool_Result result = test::Run_Wendro(root, {c.source, c.target});
  EXPECT_EQ(result.exit_code, c.exit_code);
  EXPECT_NE(result.console.find(c.console), std::string::npos) << result.console;
  const std::string account = test::Account(root);
  std::size_t at = 0;
  for (const std::string& line : c.lines) {
    const std::size_t found = account.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << "\n" << account;
    if (found != std::string::npos) at = found + line.size();
  }
  if (account.find(kClean) != std::string::npos) {
    EXPECT_EQ(account.find("\nMangel: "), std::string::npos) << account;
  }
  test::Expect_Account_Reconciles(root);
}

INSTANTIATE_TEST_SUITE_P(WholeRuns, Verdict, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Verdict_Case>& info) { return std::string(info.param.name); });

// A connection whose character set does not carry the installation's code
// page is named in a warning line; one that does is not. The PostgreSQL
// data sources pin WIN1252, the MariaDB ones latin1 (cp1252 to MariaDB).
TEST(ConnectionCharset, MismatchIsAWarning) {
  const struct {
    std::string name;
    std::vector<std::string> env;
    std::string warning;  // empty: none
  } cases[] = {
      {"PostgreSQL", {}, "Warnung: Ziel: Zeichensatz der Verbindung WIN1252 passt nicht zur Codepage 65001"},
      {"PostgreSQL", {"WENDRO_CODEPAGE=CP1252"}, ""},
      {"MariaDB", {}, "Warnung: Ziel: Zeichensatz der Verbindung latin1 passt nicht zur Codepage 65001"},
      {"MariaDB", {"WENDRO_CODEPAGE=CP1252"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + (c.env.empty() ? "" : " " + c.env.front()));
    // Whether the servers are wanted first: without them the backend is
    // not among the ones listed.
    if (c.name == "PostgreSQL") WENDRO_REQUIRE_PG();
    if (c.name == "MariaDB") WENDRO_REQUIRE_MARIADB();
    test::Backend backend;
    for (const test::Backend& b : test::Whole_Run_Backends()) {
      if (b.name == c.name) backend = b;
    }
    ASSERT_FALSE(backend.name.empty());
    test::Reset_Databases(backend);
    test::Apply_Schema(backend, "source");
    test::Apply_Schema(backend, "target");
    test::Tool_Root root;
    ASSERT_EQ(test::Run_Wendro(root, {backend.source_dsn, backend.target_dsn}, c.env).exit_code, 0);
    const std::string account = test::Account(root);
    if (c.warning.empty()) {
      EXPECT_EQ(account.find("\nWarnung: "), std::string::npos) << account;
      EXPECT_NE(account.find("\nERGEBNIS: Alles \xFC" "bernommen und gepr\xFC" "ft.\n"), std::string::npos)
          << account;  // in cp1252
    } else {
      EXPECT_NE(account.find("\n" + c.warning + ", Umlaute werden verf"), std::string::npos) << account;
    }
  }
}

// A mistyped data source name that the driver manager connects through its
// [Default] section reaches a database nobody named (here a real file with
// the tables): refused like a failed connect, on either side.
TEST(UnknownDataSource, DefaultSectionIsRefused) {
  const test::Backend sqlite = test::All_Backends().front();
  test::Reset_Databases(sqlite);
  test::Apply_Schema(sqlite, "source");
  test::Apply_Schema(sqlite, "target");
  {
    test::SqlSession source(sqlite.source_dsn);
    test::Apply_Sample(source, "source");
  }
  const test::Scoped_Odbc_Ini ini("[Default]\nDriver=SQLite3\nDatabase=" + test::Sqlite_File("WTGT") + "\n");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"WSRX", "WTGT"}, {"WSRC", "WTGX"}}) {
    const std::string& mistyped = args[0] == "WSRX" ? args[0] : args[1];
    SCOPED_TRACE(mistyped);
    test::Tool_Root root;
    const test::Tool_Result result = test::Run_Wendro(root, args, {ini.Env()});
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_NE(result.console.find("Datenquelle " + mistyped + ": nicht eingerichtet ([Default] verwendet) - abgelehnt\n"),
              std::string::npos)
        << result.console;
    EXPECT_NE(test::Account(root).find("\nERGEBNIS: Lauf vorzeitig beendet, Status -1"), std::string::npos);
  }
  test::SqlSession target(sqlite.target_dsn);
  EXPECT_EQ(target.Query("SELECT COUNT(*) FROM Zcs1140Trm")[0][0].value_or(""), "0");
}

}  // namespace
}  // namespace wendro
