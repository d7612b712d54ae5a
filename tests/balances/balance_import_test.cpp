/*
 * Runs the import of SldKopf.dat and SldPos.dat into a real target database and checks the rows,
 * the run log, the console and the account afterwards. A test puts tenants into the target and
 * files into the working directory, calls Import_Saldo, then reads the tables back through a
 * separate session. Heads go in before positions, and an accepted line is written once per tenant.
 * Much of the checking concerns MsdUvw, a number taken from a type balance table, from the line
 * itself or from a fresh count.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "balances/balance_fixture.h"
#include "balances/balances.h"
#include "log/account.h"
#include "support/test_env.h"

namespace wendro::balances {
namespace {

class BalanceImportTest : public BalanceTest {
 protected:
  void SetUp() override {
    BalanceTest::SetUp();
    // A skip in the base's SetUp returns from that function alone, so this one has to stop by
    // itself; otherwise it would go on to connect without prepared databases.
    if (IsSkipped()) return;
    Connect(GetParam().target_dsn);
  }

  // Each string is a ready SQL value list with its own quotes, in the order MNDLIZ, MNDNUM,
  // MNDSCH, so a bare NULL can stand for a missing number.
  void Add_Tenants(const std::vector<std::string>& values) {
    test::SqlSession session(GetParam().target_dsn);
    for (const std::string& v : values) session.Exec("INSERT INTO ZCS112MND (MNDLIZ, MNDNUM, MNDSCH) VALUES (" + v + ")");
  }
  void Copy_Fixture(const std::string& from, const std::string& name) {
    // The name is kept because the import looks for fixed file names in the working directory,
    // which the base has set to the root's.
    test::Write_File(root_.Work_File(name), test::Read_File(test::Fixture_Path(from + "/" + name)));
  }
  std::vector<std::string> Target(const std::string& sql) {
    test::SqlSession session(GetParam().target_dsn);
    return session.Query_Lines(sql);
  }
};

// The files of the export test, into a target with three tenants, the third
// without a tenant number.
TEST_P(BalanceImportTest, InsertsEveryHeadAndPositionOncePerTenant) {
  Add_Tenants({"'01000', '1', 'QUORVALIS'", "'02000', '2', 'Werk2'", "'03000', NULL, 'Werk3'"});
  Copy_Fixture("balances/export", "SldKopf.dat");
  Copy_Fixture("balances/export", "SldPos.dat");

  EXPECT_EQ(Import_Saldo(), 0);

  // Three heads times three tenants make nine rows. The tenant without a number yields an empty
  // last field, not NULL as in the columns PAUSE leaves open: the import stores an empty string
  // there.
  const std::vector<std::string> heads = {
      "KANTINE|3527-010|30|Kantinensaldo Werk Nord, alle|1|ZCImport|01000|1",
      "KANTINE|3527-010|30|Kantinensaldo Werk Nord, alle|1|ZCImport|02000|2",
      "KANTINE|3527-010|30|Kantinensaldo Werk Nord, alle|1|ZCImport|03000|",
      "LEER|2863-300|5|Saldo ohne Posten fuer Urlaub.|2|ZCImport|01000|1",
      "LEER|2863-300|5|Saldo ohne Posten fuer Urlaub.|2|ZCImport|02000|2",
      "LEER|2863-300|5|Saldo ohne Posten fuer Urlaub.|2|ZCImport|03000|",
      "PAUSE|3689-050|NULL|NULL|NULL|ZCImport|01000|1",
      "PAUSE|3689-050|NULL|NULL|NULL|ZCImport|02000|2",
      "PAUSE|3689-050|NULL|NULL|NULL|ZCImport|03000|",
  };
  EXPECT_EQ(Target("SELECT MstNam, MstTtp, MstDau, MstTxt, MstSta, MstErf, MstLiz, MstMnd FROM Zcs119Mst "
                   "ORDER BY MstNam, MstLiz"),
            heads);
  // No type balance table in the target: fresh numbers from 7 in each table.
  const std::vector<std::string> positions = {
      "KANTINE|1|10|100|1|ZCImport|J|NULL|7|01000|1",     "KANTINE|1|10|100|1|ZCImport|J|NULL|7|02000|2",
      "KANTINE|1|10|100|1|ZCImport|J|NULL|7|03000|",      "KANTINE|2|NULL|200|NULL|ZCImport|NULL|NULL|8|01000|1",
      "KANTINE|2|NULL|200|NULL|ZCImport|NULL|NULL|8|02000|2", "KANTINE|2|NULL|200|NULL|ZCImport|NULL|NULL|8|03000|",
      "KANTINE|3|12345|12345|1|ZCImport|AB|NULL|9|01000|1", "KANTINE|3|12345|12345|1|ZCImport|AB|NULL|9|02000|2",
      "KANTINE|3|12345|12345|1|ZCImport|AB|NULL|9|03000|",  "PAUSE|1|5|300|0|ZCImport|N|NULL|7|01000|1",
      "PAUSE|1|5|300|0|ZCImport|N|NULL|7|02000|2",        "PAUSE|1|5|300|0|ZCImport|N|NULL|7|03000|",
  };
  // The numbers do not depend on the tenant: KANTINE's three positions get 7, 8 and 9 under each
  // licence, and PAUSE starts again at 7.
  EXPECT_EQ(Target("SELECT MsdSal, MsdLfd, MsdAnz, MsdWrt, MsdSta, MsdErf, MsdSpl, MsdTxt, MsdUvw, MsdLiz, MsdMnd "
                   "FROM Zcs119Msd ORDER BY MsdSal, MsdLfd, MsdLiz"),
            positions);
  EXPECT_EQ(root_.Run_Log(), "");
}

TEST_P(BalanceImportTest, UvwNumbers) {
  Add_Tenants({"'01000', '1', 'QUORVALIS'", "'02000', '2', 'Werk2'"});
  Load(GetParam().target_dsn, "balances/uvw_target.sql");
  Copy_Fixture("balances/import", "SldKopf.dat");
  Copy_Fixture("balances/import", "SldPos.dat");

  EXPECT_EQ(Import_Saldo(), 0);

  struct Case {
    const char* table;
    const char* lfd;
    const char* uvw;  // in both tenants' rows
    const char* why;
  };
  // Fresh numbers begin at 7 but stay above those of the type balance table: ALPHA goes on with 7,
  // 8, 9, while BETA follows 12 with 13. Positions left without a number, DELTA and OHNEKOPF, are
  // still inserted, with NULL.
  const Case cases[] = {
      {"ALPHA", "1", "4", "the type balance table numbers the value with 4"},
      {"ALPHA", "2", "7", "first fresh number"},
      {"ALPHA", "3", "8", "next fresh number of the same table"},
      {"ALPHA", "4", "9", "a value of the table met again gets a number of its own"},
      {"ALPHA", "5", "4", "a number in the line gives way to the type balance table's"},
      {"ALPHA", "6", "55", "a number in the line stays when the type balance table lacks the value"},
      {"BETA", "1", "12", "3418-001 takes the numbers of S3418-010"},
      {"BETA", "2", "13", "one above the type balance table's 12"},
      {"EPSILON", "1", "13", "one above 12 with no positions of its own yet"},
      {"GAMMA", "1", "9", "3689-010 takes the numbers of S3689-250"},
      {"GAMMA", "2", "10", "one above S3689-250's 9"},
      {"DELTA", "1", "NULL", "1000 does not fit"},
      {"OHNEKOPF", "1", "NULL", "no head in the target"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + c.lfd + ": " + c.why);
    // Two equal entries mean that both tenants' rows exist and agree; a missing row would shorten
    // the list and fail, even where NULL is expected.
    EXPECT_EQ(Target(std::string("SELECT MsdUvw FROM Zcs119Msd WHERE MsdSal = '") + c.table + "' AND MsdLfd = '" +
                     c.lfd + "' ORDER BY MsdLiz"),
              (std::vector<std::string>{c.uvw, c.uvw}));
  }

  // Short lines stay out, over-long values are cut.
  EXPECT_EQ(Target("SELECT MstNam, MstDau FROM Zcs119Mst WHERE MstNam NOT IN ('ALPHA', 'BETA', 'GAMMA', 'DELTA', "
                   "'EPSILON') ORDER BY MstLiz"),
            (std::vector<std::string>{"UEBERLANGE|12345", "UEBERLANGE|12345"}));
  EXPECT_EQ(Target("SELECT COUNT(*) FROM Zcs119Msd WHERE MsdSal = 'KURZ'"), std::vector<std::string>{"0"});
  // Text and order are exact: the head file's message comes first because heads are imported
  // first, and each message appears once although there are two tenants.
  EXPECT_EQ(root_.Run_Log(),
            "SldKopf.dat: Satz \"KURZ\" unvollständig (weniger als 7 Felder) -> nicht übernehmen.\n"
            "Saldotab. DELTA : Uvw-Nummer 1000 für Wert 5 zu groß -> ohne Uvw übernommen.\n"
            "SldPos.dat: Satz \"KURZ\" unvollständig (weniger als 10 Felder) -> nicht übernehmen.\n");
}

// A position whose insert meets its row: a number the rules work out afresh
// need not agree with the row's, but a row without one (written while its
// head was missing) gets it, as an update of that column alone, where
// nothing else differs.
TEST_P(BalanceImportTest, RowFoundUnderThePositionsKey) {
  Add_Tenants({"'01000', '1', 'QUORVALIS'"});
  test::Write_File(root_.Work_File("SldKopf.dat"), "KANTINE,3527-010,30,Kantine,1,,ZCImport,\n");
  // The number field is empty, so the import has to work it out: 4 if S3527-010 holds the value
  // 100, else 7 as the first fresh one.
  test::Write_File(root_.Work_File("SldPos.dat"), "KANTINE,1,10,100,1,,ZCImport,J,,,\n");
  struct Case {
    const char* why;
    const char* row_uvw;  // of the row there, or NULL
    const char* row_anz;
    bool type_table;  // S3527-010 numbers the value 100 with 4
    log::account::Outcome outcome;
    const char* uvw;  // the row's number after the import
  };
  using log::account::Outcome;
  const Case cases[] = {
      {"no number: the fresh one is set", "NULL", "10", false, Outcome::Updated, "7"},
      {"a number stands against a fresh one", "9", "10", false, Outcome::Already_There, "9"},
      {"another value differs: nothing is set", "NULL", "11", false, Outcome::Not_Taken, "NULL"},
      {"no number: the type balance table's is set", "NULL", "10", true, Outcome::Updated, "4"},
      {"a number against the type balance table's", "5", "10", true, Outcome::Not_Taken, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    {
      // The session ends with this block, before the import writes through the tool's own
      // connection. Both tables are emptied because the previous case left its head and position
      // there.
      test::SqlSession session(GetParam().target_dsn);
      session.Exec("DELETE FROM Zcs119Msd");
      session.Exec("DELETE FROM Zcs119Mst");
      // Same key and values as the file's line, apart from MsdAnz (10 in the file) and MsdUvw, so
      // the import's insert meets this row and just these two can differ.
      session.Exec(std::string("INSERT INTO Zcs119Msd (MsdSal, MsdLfd, MsdAnz, MsdWrt, MsdSta, MsdErf, MsdSpl, MsdUvw, "
                               "MsdLiz, MsdMnd) VALUES ('KANTINE', '1', '") +
                   c.row_anz + "', '100', '1', 'ZCImport', 'J', " + c.row_uvw + ", '01000', '1')");
      if (c.type_table) {
        session.Exec("INSERT INTO Zcs119Msd (MsdSal, MsdLfd, MsdWrt, MsdUvw, MsdLiz, MsdMnd) VALUES ('S3527-010', "
                     "'1', '100', 4, '01000', '1')");
      }
    }
    // The counts below are those of a single import, so each case starts an account of its own
    // before it.
    test::New_Tool_Account();
    EXPECT_EQ(Import_Saldo(), 0);
    const std::vector<log::account::Tenant_Counts>& counts = log::account::Of(log::account::Target::Zcs119Msd).tenants;
    ASSERT_EQ(counts.size(), 1u);
    // The comparisons turn into 1 or 0, so exactly one of the three counts is 1, the one for the
    // case's outcome.
    const long long expected[] = {c.outcome == Outcome::Updated, c.outcome == Outcome::Already_There,
                                  c.outcome == Outcome::Not_Taken};
    EXPECT_EQ(counts[0].inserted, 0);
    EXPECT_EQ(counts[0].updated, expected[0]);
    EXPECT_EQ(counts[0].already, expected[1]);
    EXPECT_EQ(counts[0].not_taken, expected[2]);
    EXPECT_EQ(Target("SELECT MsdUvw FROM Zcs119Msd WHERE MsdSal = 'KANTINE'"), std::vector<std::string>{c.uvw});
  }
}

TEST_P(BalanceImportTest, MissingHeadFileLeavesThePositionsUnread) {
  Add_Tenants({"'01000', '1', 'QUORVALIS'", "'02000', '2', 'Werk2'"});
  Copy_Fixture("balances/export", "SldPos.dat");
  int status = -1;
  EXPECT_EQ(Console_Of([&] { status = Import_Saldo(); }), "Öffnen der Temporärdatei (Saldo Kopfsätze) fehlgeschlagen\n");
  EXPECT_EQ(status, 90);
  // The position file is present, so zero rows show that the import stopped at the heads.
  EXPECT_EQ(Target("SELECT COUNT(*) FROM Zcs119Msd"), std::vector<std::string>{"0"});
}

TEST_P(BalanceImportTest, MissingPositionFileAfterTheHeads) {
  Add_Tenants({"'01000', '1', 'QUORVALIS'", "'02000', '2', 'Werk2'"});
  Copy_Fixture("balances/export", "SldKopf.dat");
  int status = -1;
  EXPECT_EQ(Console_Of([&] { status = Import_Saldo(); }),
            "Öffnen der Temporärdatei (Saldo Postensätze) fehlgeschlagen\n");
  EXPECT_EQ(status, 90);
  // The heads stay in the target although the import ends with 90: three heads for two tenants,
  // six rows, are not rolled back.
  EXPECT_EQ(Target("SELECT MstNam, MstLiz FROM Zcs119Mst ORDER BY MstNam, MstLiz"),
            (std::vector<std::string>{"KANTINE|01000", "KANTINE|02000", "LEER|01000", "LEER|02000", "PAUSE|01000",
                                      "PAUSE|02000"}));
}

INSTANTIATE_TEST_SUITE_P(Drivers, BalanceImportTest, testing::ValuesIn(test::All_Backends()), test::Backend_Name);

}  // namespace
}  // namespace wendro::balances
