// Whole runs whose lookups fail: a failed lookup is never "no row". Where
// the rules drop the record for it, the record is named as not taken with
// the lookup's reason; where they go on with it (a fresh place, a fresh Uvw
// number), a link of its own breaks the verdict. The run-log lines stay the
// rules' own. And a second run gives the positions that an earlier run left
// without a Uvw number theirs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/account_check.h"
#include "support/sample_run.h"
#include "support/test_env.h"

namespace wendro {
namespace {

const std::string kClean = "\nERGEBNIS: Alles \xC3\xBC" "bernommen und gepr\xC3\xBC" "ft.\n";

// The preload library makes every execution of a statement whose text holds
// the fragment fail, while a parameter holds value (any, when empty).
std::vector<std::string> Failing(const std::string& fragment, const std::string& value = "") {
  std::vector<std::string> env = {std::string("LD_PRELOAD=") + WENDRO_STATEMENT_PAUSE_LIB,
                                  "WENDRO_FAIL_STATEMENT=" + fragment};
  if (!value.empty()) env.push_back("WENDRO_FAIL_VALUE=" + value);
  return env;
}

// A collation that the source's connection lacks: SQLite loads a schema that
// names one, and fails each statement that has to compare by it.
void Without_Collation(test::SqlSession& session, const std::string& table, const std::string& column) {
  session.Exec("PRAGMA writable_schema = ON");
  session.Exec("UPDATE sqlite_master SET sql = replace(sql, '" + column + " VARCHAR(20)', '" + column +
               " VARCHAR(20) COLLATE Wendro_Fehlt') WHERE name = '" + table + "'");
  session.Exec("PRAGMA writable_schema = OFF");
}

struct Lookup_Case {
  const char* name;
  bool sqlite_only;  // the fault is SQLite's own; the others run on every server
  std::function<void(test::SqlSession& source, test::SqlSession& target)> prepare;
  std::vector<std::string> env;
  std::vector<std::string> account;  // lines in the account, in this order
  std::vector<std::string> run_log;  // lines in the run log
  std::vector<std::string> names;    // lines in the not-taken file
  std::string query = {};            // on the target after the run
  std::vector<std::string> rows = {};
};

void PrintTo(const Lookup_Case& c, std::ostream* os) { *os << c.name; }

void Nothing(test::SqlSession&, test::SqlSession&) {}

// The sample's terminal TOR2 stands on the target's grid already, at page 2,
// column 5, row 3, with its own text; HALLE1's external reader at 3/4/2.
void Placed(test::SqlSession&, test::SqlSession& target) {
  target.Exec("INSERT INTO Zcs1140Trm (TrmNam, TrmTxt, TrmSei, TrmSpa, TrmZei, TrmLiz, TrmMnd) VALUES ('TOR2', "
              "'Tor 2 neu', 2, 5, 3, '01000', '1')");
  target.Exec("INSERT INTO Zcs401Zls (ZlsTrm, ZlsLes, ZlsSei, ZlsSpa, ZlsZei, ZlsPro) VALUES ('HALLE1', '2', 3, 4, 2, "
              "3)");
}

const char* kUvwQuery = "SELECT MsdLfd, MsdUvw, MsdLiz FROM Zcs119Msd WHERE MsdSal = 'SALDO2' ORDER BY MsdLiz, MsdLfd";

const std::vector<Lookup_Case>& Cases() {
  static const std::vector<Lookup_Case> cases = {
      // The seam loaded, failing nothing: the sample migrates clean.
      {"SeamWithoutFaultIsClean", false, Nothing, Failing("no statement holds this"), {kClean}, {}, {}, kUvwQuery,
       {"1|4|01000", "2|13|01000", "3|14|01000", "1|4|02000", "2|13|02000", "3|14|02000"}},
      // Every terminal lookup by balance table fails on the collation: the
      // rules' line names the tables as without terminal, but they are lost.
      {"FailedTerminalLookupOfBalanceTables", true,
       [](test::SqlSession& source, test::SqlSession&) { Without_Collation(source, "Zcs114Tsm", "TsmSal"); },
       {},
       {"\nO2101SalTab  SldKopf.dat         2            0            2         0             0               2",
        "\nERGEBNIS: NICHT vollst\xC3\xA4ndig", "\nMangel: O2101SalTab: 2 S\xC3\xA4tze wegen Nachlesefehler nicht "
        "\xC3\xBC" "bernommen\n", "Mangel: G2101SalLst: 0 von 3 Zeilen gelesen\n"},
       {"Saldotab. SALDO2 : keinem Terminal zugeordnet -> nicht \xC3\xBC" "bernehmen."},
       {"O2101SalTab\t-\tSALDO2\t\t\tNachschlagen fehlgeschlagen (SQL_GetTerm): SQL-Fehler (HY000/1)\n",
        "O2101SalTab\t-\tSALDO9\t\t\tNachschlagen fehlgeschlagen (SQL_GetTerm): SQL-Fehler (HY000/1)\n"}},
      // A terminal whose communication parameters cannot be looked up is
      // lost, not left out as one without them.
      {"FailedCommunicationLookup", false, Nothing, Failing("WHERE  ComNam = ?", "TOR2"),
       {"\nZcs1140Trm   Device.dat          3            1            2         1             0               1",
        "\nMangel: Zcs1140Trm: 1 Satz wegen Nachlesefehler nicht \xC3\xBC" "bernommen\n"},
       {"Terminal TOR2 : nicht \xC3\xBC" "bernommen."},
       {"Zcs1140Trm\t-\tTOR2\t\t\tNachschlagen fehlgeschlagen (SQL_GetComParm): SQL-Fehler ("}},
      // The same for one keyboard table; the others are used or left out by
      // rule.
      {"FailedTerminalLookupOfAKeyboardTable", false, Nothing, Failing("WHERE  TsmTas = ?", "TAST02"),
       {"\nMangel: O2100TastTab: 1 Satz wegen Nachlesefehler nicht \xC3\xBC" "bernommen\n",
        "\nNach Regel ausgelassen, kein Mangel: O2100TastTab 1 Satz keinem Terminal zugeordnet (KeinTerminal)\n"},
       {"Tasttab. TAST02 : keinem Terminal zugeordnet -> nicht \xC3\xBC" "bernehmen."},
       {"O2100TastTab\t-\tTAST02\t\t\tNachschlagen fehlgeschlagen (SQL_GetTerm): SQL-Fehler ("}},
      // Without the type balance table's answer every value gets a fresh
      // number: 13, 14, 15 where the lookup would give 4, 13, 14.
      {"FailedUvwLookup", false, Nothing, Failing("SELECT  MsdUvw  FROM"),
       {"\nMangel: Zcs119Msd: Nachschlagen fehlgeschlagen (SQL_GetUvw), 3 S\xC3\xA4tze wie ohne Treffer "
        "\xC3\xBC" "bernommen\n"},
       {"     SQL_GetUvw, ERROR: "}, {}, kUvwQuery,
       {"1|13|01000", "2|14|01000", "3|15|01000", "1|13|02000", "2|14|02000", "3|15|02000"}},
      // Without the highest number in use each fresh number is 7, which may
      // be taken.
      {"FailedHighestUvwLookup", false, Nothing, Failing("SELECT  MAX(MsdUvw)"),
       {"\nMangel: Zcs119Msd: Nachschlagen fehlgeschlagen (SQL_GetMaxUvw), 2 S\xC3\xA4tze wie ohne Treffer "
        "\xC3\xBC" "bernommen\n"},
       {"     SQL_GetMaxUvw, ERROR: "}, {}, kUvwQuery,
       {"1|4|01000", "2|7|01000", "3|7|01000", "1|4|02000", "2|7|02000", "3|7|02000"}},
      // Without the device type the positions go in without a number, not
      // as positions of a table the target lacks.
      {"FailedDeviceTypeLookup", false, Nothing, Failing("SELECT  MstTtp  FROM"),
       {"\nOhne Saldotabelle im Ziel         :        0\n",
        "\nMangel: Zcs119Msd: Nachschlagen fehlgeschlagen (SQL_GetTermTyp), 3 S\xC3\xA4tze wie ohne Treffer "
        "\xC3\xBC" "bernommen\n"},
       {"     SQL_GetTermTyp, ERROR: "}, {}, kUvwQuery,
       {"1|NULL|01000", "2|NULL|01000", "3|NULL|01000", "1|NULL|02000", "2|NULL|02000", "3|NULL|02000"}},
      // A placed terminal whose place cannot be looked up looks new: it gets
      // a fresh place, its insert fails on the name, and the full update
      // moves it; so for a placed reader. The read-back agrees with both.
      {"FailedPositionLookupOfAPlacedTerminal", false, Placed,
       Failing("SELECT  TrmSei, TrmSpa, TrmZei", "TOR2"),
       {"\nMangel: Zcs1140Trm: Nachschlagen fehlgeschlagen (SQL_GetPosTrm), 1 Satz wie ohne Treffer "
        "\xC3\xBC" "bernommen\n"},
       {"     SQL_GetPosTrm, ERROR: "}, {},
       "SELECT TrmNam, TrmSei, TrmSpa, TrmZei FROM Zcs1140Trm WHERE TrmNam = 'TOR2'", {"TOR2|1|1|0"}},
      {"FailedPositionLookupOfAPlacedReader", false, Placed, Failing("SELECT  ZlsSei, ZlsSpa, ZlsZei", "HALLE1"),
       {"\nMangel: Zcs401Zls: Nachschlagen fehlgeschlagen (SQL_GetPosLes), 2 Sätze wie ohne Treffer "
        "\xC3\xBC" "bernommen\n"},
       {"     SQL_GetPosLes, ERROR: "}, {},
       "SELECT ZlsTrm, ZlsLes, ZlsSei, ZlsSpa, ZlsZei FROM Zcs401Zls WHERE ZlsTrm = 'HALLE1' AND ZlsLes = '2'",
       {"HALLE1|2|1|1|0"}},
      // Without the scheme tenant the terminals go in under the defaults
      // 01000/0, not as under a tenant table without one. On PostgreSQL the
      // failure loses the batch: its redo looks the tenant up again and logs
      // the failure as one commit per row does.
      {"FailedSchemeTenantLookup", false, Nothing, Failing("UPPER(MNDSCH)"),
       {"\nMangel: Zcs1140Trm: Nachschlagen fehlgeschlagen (SQL_GetMndNumQuorvalis), 5 S\xC3\xA4tze wie ohne "
        "Treffer \xC3\xBC" "bernommen\n"},
       {"     SQL_GetMndNumQuorvalis, ERROR: "}, {},
       "SELECT TrmNam, TrmLiz, TrmMnd FROM Zcs1140Trm ORDER BY TrmNam",
       {"AUSGABE|01000|0", "HALLE1|01000|0", "INFO|01000|0", "KANTINE|01000|0", "TOR2|01000|0"}},
  };
  return cases;
}

class Lookup_Verdict : public testing::TestWithParam<Lookup_Case> {};

TEST_P(Lookup_Verdict, AccountNamesTheFailedLookup) {
  const Lookup_Case& c = GetParam();
  for (const std::string name : {"SQLite", "PostgreSQL", "MariaDB"}) {
    if (c.sqlite_only && name != "SQLite") break;
    SCOPED_TRACE(name);
    const test::Backend backend = test::Whole_Run_Backend(name);
    if (backend.name.empty()) continue;  // its server is not running here
    WENDRO_REQUIRE_SERVERS(backend);
    test::Load_Sample_Installation(backend);
    test::Tool_Root root;
    {
      test::SqlSession source(backend.source_dsn);
      test::SqlSession target(backend.target_dsn);
      c.prepare(source, target);
    }
    const test::Tool_Result result = test::Run_Wendro(root, {backend.source_dsn, backend.target_dsn}, c.env);
    EXPECT_EQ(result.exit_code, 0) << result.console;
    const std::string account = test::Account(root);
    test::Expect_In_Order(account, c.account, "account");
    if (c.account.front() != kClean) {
      EXPECT_EQ(account.find(kClean), std::string::npos) << account;
    }
    test::Expect_In_Order(test::Read_File(root.Root() + "/Quorvalis_php/log/WendroRun#Log.txt"), c.run_log, "run log");
    test::Expect_In_Order(test::Read_File(root.Root() + "/Quorvalis_php/log/WendroRun#NichtUebernommen.txt"), c.names,
                    "not-taken file");
    test::Expect_Account_Reconciles(root);
    if (!c.query.empty()) {
      test::SqlSession target(backend.target_dsn);
      EXPECT_EQ(target.Query_Lines(c.query), c.rows);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(WholeRuns, Lookup_Verdict, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Lookup_Case>& info) { return std::string(info.param.name); });

// The first run's balance head SALDO2 is refused (a trigger of the target),
// so its positions go in without a Uvw number. Once the head goes in, the
// second run gives each of them the number a fault-free run gives, as an
// update of that one column, counted and read back, and ends clean.
TEST(SecondRun, PositionsWithoutUvwNumberGetTheirs) {
  struct Refusal {
    std::string backend;
    std::vector<std::string> create;
    std::string drop;
  };
  const Refusal refusals[] = {
      {"SQLite",
       {"CREATE TRIGGER Wendro_Kein_Kopf BEFORE INSERT ON Zcs119Mst WHEN NEW.MstNam = 'SALDO2' BEGIN SELECT "
        "RAISE(ABORT, 'Kopf abgelehnt'); END"},
       "DROP TRIGGER Wendro_Kein_Kopf"},
      {"PostgreSQL",
       {"CREATE FUNCTION wendro_kein_kopf() RETURNS trigger AS $$ BEGIN IF NEW.MstNam = 'SALDO2' THEN RAISE "
        "EXCEPTION 'Kopf abgelehnt'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql",
        "CREATE TRIGGER wendro_kein_kopf BEFORE INSERT ON Zcs119Mst FOR EACH ROW EXECUTE FUNCTION "
        "wendro_kein_kopf()"},
       "DROP TRIGGER wendro_kein_kopf ON Zcs119Mst"},
      {"MariaDB",
       {"CREATE TRIGGER Wendro_Kein_Kopf BEFORE INSERT ON Zcs119Mst FOR EACH ROW BEGIN IF NEW.MstNam = 'SALDO2' "
        "THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Kopf abgelehnt'; END IF; END"},
       "DROP TRIGGER Wendro_Kein_Kopf"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.backend);
    const test::Backend backend = test::Whole_Run_Backend(refusal.backend);
    if (backend.name.empty()) continue;  // its server is not running here
    WENDRO_REQUIRE_SERVERS(backend);
    test::Reset_Databases(backend);
    test::Apply_Schema(backend, "source");
    test::Apply_Schema(backend, "target");
    {
      test::SqlSession source(backend.source_dsn);
      test::Apply_Sample(source, "source");
      test::SqlSession target(backend.target_dsn);
      test::Apply_Sample(target, "target");
      for (const std::string& statement : refusal.create) target.Exec(statement);
    }
    const std::vector<std::string> tenants = {"01000/1", "02000/2"};
    {
      test::Tool_Root first;
      ASSERT_EQ(test::Run_Wendro(first, {backend.source_dsn, backend.target_dsn}).exit_code, 0);
      EXPECT_EQ(test::Account(first).find(kClean), std::string::npos) << test::Account(first);
      test::SqlSession target(backend.target_dsn);
      EXPECT_EQ(target.Query_Lines(kUvwQuery),
                (std::vector<std::string>{"1|NULL|01000", "2|NULL|01000", "3|NULL|01000", "1|NULL|02000",
                                          "2|NULL|02000", "3|NULL|02000"}));
      target.Exec(refusal.drop);
    }
    test::Tool_Root second;
    ASSERT_EQ(test::Run_Wendro(second, {backend.source_dsn, backend.target_dsn}).exit_code, 0);
    const std::string account = test::Account(second);
    EXPECT_NE(account.find(kClean), std::string::npos) << account;
    for (const std::string& tenant : tenants) {
      EXPECT_EQ(test::Account_Row(second, "IMPORT", "Zcs119Msd", tenant),
                (std::vector<std::string>{"Zcs119Msd", tenant, "3", "0", "0", "3", "0", "0"}))
          << account;
    }
    test::Expect_Account_Reconciles(second);
    test::SqlSession target(backend.target_dsn);
    EXPECT_EQ(target.Query_Lines(kUvwQuery),
              (std::vector<std::string>{"1|4|01000", "2|13|01000", "3|14|01000", "1|4|02000", "2|13|02000",
                                        "3|14|02000"}));
  }
}

}  // namespace
}  // namespace wendro
