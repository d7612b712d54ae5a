// The verdict of whole runs: the clean line only where every link of the
// chain of counts holds, and otherwise one line per broken link.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/account_check.h"
#include "support/pg_cluster.h"
#include "support/sample_run.h"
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

// A copy of the sample's terminal TOR2 with its communication parameters and
// its reader, under name (bytes as the source holds them), with its own
// keyboard table and reader text.
void Copy_Of_Tor2(test::SqlSession& source, const std::string& name, const std::string& keyboard,
                  const std::string& reader_text) {
  source.Exec("INSERT INTO Zcs1140Trm (TrmNam, TrmInt, TrmMod, TrmTas, TrmSal, TrmUpl, TrmDnl, TrmSpr, TrmDtm, "
              "TrmApp, TrmSyn, TrmFnk, TrmDis, TrmSto, TrmTxt, TrmKtx, TrmSta, TrmErf) SELECT '" + name + "', TrmInt, "
              "TrmMod, '" + keyboard + "', TrmSal, TrmUpl, TrmDnl, TrmSpr, TrmDtm, TrmApp, TrmSyn, TrmFnk, TrmDis, "
              "TrmSto, TrmTxt, TrmKtx, TrmSta, TrmErf FROM Zcs1140Trm WHERE TrmNam = 'TOR2'");
  source.Exec("INSERT INTO Zcs1140Com (ComNam, ComIpa, ComGat, ComShs, ComEvp, ComTmp, ComSub, ComTwx, ComPor, "
              "ComSch, ComSto, ComLkn, ComVor, ComTel, ComDwl, ComGid, ComLer) SELECT '" + name + "', ComIpa, ComGat, "
              "ComShs, ComEvp, ComTmp, ComSub, ComTwx, ComPor, ComSch, ComSto, ComLkn, ComVor, ComTel, ComDwl, ComGid, "
              "ComLer FROM Zcs1140Com WHERE ComNam = 'TOR2'");
  source.Exec("INSERT INTO Zcs401Zls (ZlsTrm, ZlsLes, ZlsZko, ZlsAus, ZlsTfr, ZlsTvr, ZlsEin, ZlsAdr, ZlsTxt, ZlsKtx, "
              "ZlsSta, ZlsErf) SELECT '" + name + "', ZlsLes, ZlsZko, ZlsAus, ZlsTfr, ZlsTvr, ZlsEin, ZlsAdr, '" +
              reader_text + "', ZlsKtx, ZlsSta, ZlsErf FROM Zcs401Zls WHERE ZlsTrm = 'TOR2'");
}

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
      // and nothing that lies there is taken. The file is the link that
      // broke: the source, never read, is not blamed.
      {"DeviceFileNotCreated",
       [](test::SqlSession&, test::SqlSession&, const test::Tool_Root& root) {
         fs::create_directories(root.Work_File("Device.dat"));
       },
       "WSRC", "WTGT", 0,
       {"\nDevice.dat nicht erzeugt: ", "/run/work/Device.dat: Is a directory\n",
        "\nERGEBNIS: NICHT vollständig (1 Mangel)\n",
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
  test::Load_Sample_Installation(sqlite);
  test::Tool_Root root;
  {
    test::SqlSession source(sqlite.source_dsn);
    test::SqlSession target(sqlite.target_dsn);
    c.prepare(source, target, root);
  }
  const test::Tool_Result result = test::Run_Wendro(root, {c.source, c.target});
  EXPECT_EQ(result.exit_code, c.exit_code);
  EXPECT_NE(result.console.find(c.console), std::string::npos) << result.console;
  const std::string account = test::Account(root);
  test::Expect_In_Order(account, c.lines);
  if (account.find(kClean) != std::string::npos) {
    EXPECT_EQ(account.find("\nMangel: "), std::string::npos) << account;
  }
  test::Expect_Account_Reconciles(root);
}

INSTANTIATE_TEST_SUITE_P(WholeRuns, Verdict, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Verdict_Case>& info) { return std::string(info.param.name); });

// Texts longer than the new system's fields are cut by its rules: counted
// per table and column beside the verdict, which stays clean, and each value
// named with its record's key and its lengths before and after. The sample
// brings two (a balance table's text and a key's); two terminal texts of 72
// characters come to the 50 of their field at the fetch. A fixed-width
// column's padding is no cut.
TEST(CutValues, CountedByRuleAndNamedInTheirFile) {
  const test::Backend sqlite = test::All_Backends().front();
  test::Reset_Databases(sqlite);
  test::Apply_Schema(sqlite, "source");
  test::Apply_Schema(sqlite, "target");
  const std::string text72(72, 'x');
  {
    test::SqlSession source(sqlite.source_dsn);
    test::Apply_Sample(source, "source");
    test::SqlSession target(sqlite.target_dsn);
    test::Apply_Sample(target, "target");
    source.Exec("UPDATE Zcs1140Trm SET TrmTxt = '" + text72 + "' WHERE TrmNam IN ('HALLE1', 'TOR2')");
    source.Exec("UPDATE Zcs401Zls SET ZlsTxt = 'Leser intern' || '" + std::string(60, ' ') +
                "' WHERE ZlsTrm = 'HALLE1' AND ZlsLes = '1'");
  }
  test::Tool_Root root;
  ASSERT_EQ(test::Run_Wendro(root, {sqlite.source_dsn, sqlite.target_dsn}).exit_code, 0);
  const std::string account = test::Account(root);
  test::Expect_In_Order(
      account, {std::string("\nGek\xC3\xBCrzte Werte                    : WendroRun#Gekuerzt.txt (4 Werte)\n"), kClean,
                std::string("Nach Regel gek\xC3\xBCrzt, kein Mangel: Zcs1140Trm.TrmTxt 2 Werte auf 50 Zeichen\n"),
                std::string("Nach Regel gek\xC3\xBCrzt, kein Mangel: O2101SalTab.TslTxt 1 Wert auf 30 Zeichen\n"),
                std::string("Nach Regel gek\xC3\xBCrzt, kein Mangel: O2108Tta.TtaTxt 1 Wert auf 30 Zeichen\n")});
  EXPECT_EQ(test::Read_File(root.Root() + "/Quorvalis_php/log/WendroRun#Gekuerzt.txt"),
            "Tabelle\tSchl\xC3\xBCssel\tSpalte\tL\xC3\xA4ngeVorher\tL\xC3\xA4ngeNachher\n"
            "Zcs1140Trm\tHALLE1\tTrmTxt\t72\t50\n"
            "Zcs1140Trm\tTOR2\tTrmTxt\t72\t50\n"
            "O2101SalTab\tSALDO2\tTslTxt\t43\t30\n"
            "O2108Tta\tTAST01/2\tTtaTxt\t43\t29\n");
  test::SqlSession target(sqlite.target_dsn);
  EXPECT_EQ(target.Query_Lines("SELECT TrmTxt FROM Zcs1140Trm WHERE TrmNam = 'TOR2'"),
            std::vector<std::string>{std::string(50, 'x')});
  test::Expect_Account_Reconciles(root);
}

// A connection whose character set does not carry the installation's code
// page is named in a warning line; one that does is not. The PostgreSQL
// data sources pin WIN1252, the MariaDB ones latin1 (cp1252 to MariaDB).
// Once a value with a byte above 127 went through such a connection, the
// server holds other characters than the run wrote, and the read-back, going
// through the same conversion, cannot see it: the run is incomplete. A run
// whose values are all ASCII loses nothing and keeps its clean verdict.
TEST(ConnectionCharset, MismatchIsAWarning) {
  const std::string kGarbled = "Mangel: Zeichensatz der Verbindung ";
  const struct {
    std::string name;
    std::vector<std::string> env;
    std::string umlaut;   // the source's bytes of a terminal text's letter; empty: the source holds no row
    std::string warning;  // empty: none
    std::string broken;   // the verdict's line for the garbled values; empty: clean
  } cases[] = {
      {"PostgreSQL", {}, "", "Warnung: Ziel: Zeichensatz der Verbindung WIN1252 passt nicht zur Codepage 65001", ""},
      {"PostgreSQL", {"WENDRO_CODEPAGE=CP1252"}, "", "", ""},
      {"PostgreSQL", {}, "\xFC", "Warnung: Ziel: Zeichensatz der Verbindung WIN1252 passt nicht zur Codepage 65001",
       kGarbled + "WIN1252 : 1 Wert mit Umlauten geschrieben, im Ziel verf"},
      {"PostgreSQL", {"WENDRO_CODEPAGE=CP1252"}, "\xFC", "", ""},
      {"MariaDB", {}, "", "Warnung: Ziel: Zeichensatz der Verbindung latin1 passt nicht zur Codepage 65001", ""},
      {"MariaDB", {"WENDRO_CODEPAGE=CP1252"}, "", "", ""},
      {"SQLiteToMariaDB", {}, "\xC3\xBC",
       "Warnung: Ziel: Zeichensatz der Verbindung latin1 passt nicht zur Codepage 65001",
       kGarbled + "latin1 : 1 Wert mit Umlauten geschrieben, im Ziel verf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + (c.env.empty() ? "" : " " + c.env.front()) + (c.umlaut.empty() ? "" : " umlaut"));
    // Whether the servers are wanted first: without them the backend is
    // not among the ones listed.
    if (c.name == "PostgreSQL") WENDRO_REQUIRE_PG();
    if (c.name == "MariaDB" || c.name == "SQLiteToMariaDB") WENDRO_REQUIRE_MARIADB();
    const test::Backend backend = test::Whole_Run_Backend(c.name);
    ASSERT_FALSE(backend.name.empty());
    test::Reset_Databases(backend);
    test::Apply_Schema(backend, "source");
    test::Apply_Schema(backend, "target");
    if (!c.umlaut.empty()) {
      test::SqlSession source(backend.source_dsn);
      source.Exec("INSERT INTO Zcs1140Trm (TrmNam, TrmInt, TrmMod, TrmTxt, TrmSta, TrmErf) "
                  "VALUES ('NORD1', '1', '6', 'T" + c.umlaut + "r Nord', '1', 'Altsystem')");
      source.Exec("INSERT INTO Zcs1140Com (ComNam, ComIpa) VALUES ('NORD1', '10.1.0.21')");
    }
    test::Tool_Root root;
    ASSERT_EQ(test::Run_Wendro(root, {backend.source_dsn, backend.target_dsn}, c.env).exit_code, 0);
    const std::string account = test::Account(root);
    if (c.warning.empty()) {
      EXPECT_EQ(account.find("\nWarnung: "), std::string::npos) << account;
    } else {
      EXPECT_NE(account.find("\n" + c.warning + ", Umlaute werden verf"), std::string::npos) << account;
    }
    if (c.broken.empty()) {
      // In cp1252, and in UTF-8 where the code page is left at Linux's.
      const bool cp1252 = !c.env.empty();
      EXPECT_NE(account.find(cp1252 ? "\nERGEBNIS: Alles \xFC" "bernommen und gepr\xFC" "ft.\n"
                                    : "\nERGEBNIS: Alles \xC3\xBC" "bernommen und gepr\xC3\xBC" "ft.\n"),
                std::string::npos)
          << account;
    } else {
      EXPECT_NE(account.find("\nERGEBNIS: NICHT vollst"), std::string::npos) << account;
      EXPECT_NE(account.find("\n" + c.broken), std::string::npos) << account;
    }
  }
}

// Two source records whose writes the target's server finds on one row: a
// line end written as a blank makes two names one (every server), a PAD
// SPACE collation takes a trailing blank for none, a case- and
// accent-folding one takes TÜR1 for TUR1. The second terminal finds the
// first's place and gets only its tables, its reader overwrites the first's:
// one finding for each, naming both records and what the second overwrote.
// The sample alone stays clean on every backend and collation.
TEST(SourceRecordsOnOneRow, AreABrokenLinkNamingBoth) {
  // The account's lines (in cp1252) when the terminal second and its reader
  // landed on the rows of first.
  auto Broken = [](const std::string& second, const std::string& first) {
    auto listed = [](const std::string& table, const std::string& key, const std::string& row_of,
                     const std::string& column) {
      return table + std::string(13 - table.size(), ' ') + "-           " + key +
             std::string(41 - key.size(), ' ') + "(in der Zeile von " + row_of + ", \xFC" "berschrieben: " + column +
             ")\n";
    };
    return std::vector<std::string>{
        "\nS\xE4tze in fremder Zeile            :        2\n",
        listed("Zcs1140Trm", second, first, "TrmTas"),
        listed("Zcs401Zls", second + "/1", first + "/1", "ZlsTxt"),
        "\nERGEBNIS: NICHT vollst\xE4ndig (1 Mangel)\n",
        "Mangel: R\xFC" "cklesen: 2 Quells\xE4tze in die Zeile eines anderen geschrieben, keine eigene Zeile im "
        "Ziel\n"};
  };
  const struct {
    std::string name;
    std::string backend;
    std::string first;   // the two names as the source holds them, in cp1252
    std::string second;  // empty: the sample alone
    std::string collation;  // of the target's terminal tables; empty: the server's default
    std::vector<std::string> lines;  // in the account, in this order
  } cases[] = {
      {"control", "SQLite", "", "", "", {"\nERGEBNIS: Alles \xFC" "bernommen und gepr\xFC" "ft.\n"}},
      {"control", "PostgreSQL", "", "", "", {"\nERGEBNIS: Alles \xFC" "bernommen und gepr\xFC" "ft.\n"}},
      {"control", "MariaDB", "", "", "", {"\nERGEBNIS: Alles \xFC" "bernommen und gepr\xFC" "ft.\n"}},
      {"control", "MariaDB", "", "", "utf8mb4_general_ci", {"\nERGEBNIS: Alles \xFC" "bernommen und gepr\xFC" "ft.\n"}},
      {"line ends", "SQLite", "Na\rb", "Na\nb", "", Broken("Na<LF>b", "Na<CR>b")},
      {"line ends", "PostgreSQL", "Na\rb", "Na\nb", "", Broken("Na<LF>b", "Na<CR>b")},
      {"line ends", "MariaDB", "Na\rb", "Na\nb", "", Broken("Na<LF>b", "Na<CR>b")},
      {"PAD SPACE", "MariaDB", "T1", "T1\r", "", Broken("T1<CR>", "T1")},
      {"case folding", "MariaDB", "T\xDCR1", "TUR1", "utf8mb4_general_ci", Broken("TUR1", "T\xDCR1")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.backend + " " + c.collation);
    const test::Backend backend = test::Whole_Run_Backend(c.backend);
    ASSERT_FALSE(backend.name.empty());
    WENDRO_REQUIRE_SERVERS(backend);
    test::Load_Sample_Installation(backend);
    test::Tool_Root root;
    {
      test::SqlSession source(backend.source_dsn);
      test::SqlSession target(backend.target_dsn);
      if (!c.second.empty()) {
        Copy_Of_Tor2(source, c.first, "TAST01", "Leser eins");
        Copy_Of_Tor2(source, c.second, "TAST02", "Leser zwei");
      }
      if (!c.collation.empty()) {
        for (const char* table : {"Zcs1140Trm", "Zcs401Zls"}) {
          target.Exec(std::string("ALTER TABLE ") + table + " CONVERT TO CHARACTER SET utf8mb4 COLLATE " + c.collation);
        }
      }
    }
    const test::Tool_Result result =
        test::Run_Wendro(root, {backend.source_dsn, backend.target_dsn}, {"WENDRO_CODEPAGE=CP1252"});
    EXPECT_EQ(result.exit_code, 0);
    const std::string account = test::Account(root);
    test::Expect_In_Order(account, c.lines);
    if (c.second.empty()) {
      EXPECT_EQ(account.find("fremder Zeile"), std::string::npos) << account;
    }
    // Each finding once, in the account and in the names file.
    auto count = [](const std::string& text, const std::string& what) {
      std::size_t n = 0;
      for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
      return n;
    };
    const std::size_t findings = c.second.empty() ? 0 : 2;
    EXPECT_EQ(count(account, "(in der Zeile von "), findings) << account;
    const std::string names = test::Read_File(root.Root() + "/Quorvalis_php/log/WendroRun#NichtUebernommen.txt");
    EXPECT_EQ(count(names, "in der Zeile von "), findings) << names;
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
