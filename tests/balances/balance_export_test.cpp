/*
 * Runs Export_Saldo on each backend against a loaded source database and compares the two files it
 * writes, the console and the run log with what is expected. The fixture prepares databases and
 * work folder, loads the rows and connects the tool before a test starts the export. A failing
 * position cursor must not stop the export, while a file that cannot be created ends it with 90.
 */
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "balances/balance_fixture.h"
#include "balances/balances.h"
#include "db/statement.h"
#include "support/test_env.h"

namespace wendro::balances {
namespace {

// getline drops the newline and yields no extra line for a final one, so texts compare equal with
// or without it. That is why the newline at the end of SldKopf.dat is checked separately.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class BalanceExportTest : public BalanceTest {
 protected:
  void SetUp() override {
    BalanceTest::SetUp();
    // A skip in the base SetUp returns only from there; without this check the load would go on
    // without prepared databases.
    if (IsSkipped()) return;
    Load(GetParam().source_dsn, "balances/export_source.sql");
    Connect(GetParam().source_dsn);
  }
};

TEST_P(BalanceExportTest, WritesAssignedTablesWithTheirPositions) {
  std::string console;
  int status = -1;
  console = Console_Of([&] { status = Export_Saldo(); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(console, "");
  EXPECT_EQ(Lines(Work_File("SldKopf.dat")), Lines(test::Read_File(test::Fixture_Path("balances/export/SldKopf.dat"))));
  EXPECT_EQ(Lines(Work_File("SldPos.dat")), Lines(test::Read_File(test::Fixture_Path("balances/export/SldPos.dat"))));
  EXPECT_EQ(Work_File("SldKopf.dat").back(), '\n');
  EXPECT_EQ(root_.Run_Log(), "Saldotab. FREI : keinem Terminal zugeordnet -> nicht übernehmen.\n");
}

TEST_P(BalanceExportTest, FailingPositionCursorLeavesTheTablesWithoutPositions) {
  {
    test::SqlSession session(GetParam().source_dsn);
    session.Exec("DROP TABLE G2101SalLst");
  }
  EXPECT_EQ(Export_Saldo(), 0);
  EXPECT_EQ(Lines(Work_File("SldKopf.dat")), Lines(test::Read_File(test::Fixture_Path("balances/export/SldKopf.dat"))));
  EXPECT_EQ(Work_File("SldPos.dat"), "");
  // Each of the three exported tables logs its open; the driver's message
  // may span lines of its own.
  const std::string statement =
      "     sqlStmt : SELECT  TsaSal, TsaLfd, TsaAnz, TsaAus, TsaSta, TsaErf, TsaDat, TsaSpl  FROM  "
      "ZCSYSTEM.G2101SalLst  WHERE  TsaSal = ?";
  int opens = 0;
  int statements = 0;
  for (const std::string& line : Lines(root_.Run_Log())) {
    if (line.rfind("     SQL_Open_SldPosAlt, ERROR: -1, ", 0) == 0) ++opens;
    if (line == statement) ++statements;
  }
  // FREI would make it four: a table without a terminal is passed over before its positions are
  // opened.
  EXPECT_EQ(opens, 3);
  EXPECT_EQ(statements, 3);
  EXPECT_NE(root_.Run_Log().find("Saldotab. FREI : keinem Terminal zugeordnet -> nicht übernehmen.\n"),
            std::string::npos);
}

TEST_P(BalanceExportTest, FileThatCannotBeCreated) {
  struct Case {
    const char* blocked;
    const char* console;
  };
  const Case cases[] = {
      {"SldKopf.dat", "Erzeugen der Temporärdatei (SaldoKopfsatz) fehlgeschlagen\n"},
      {"SldPos.dat", "Erzeugen der Temporärdatei (SaldoPostensatz) fehlgeschlagen\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked);
    // Both cases share one root, so the folder that blocked SldKopf.dat must go before SldPos.dat
    // can be tried.
    for (const char* name : {"SldKopf.dat", "SldPos.dat"}) std::filesystem::remove_all(root_.Work_File(name));
    std::filesystem::create_directories(root_.Work_File(c.blocked));  // a folder in the file's place
    int status = -1;
    EXPECT_EQ(Console_Of([&] { status = Export_Saldo(); }), c.console);
    EXPECT_EQ(status, 90);
    // The head file is created first, and the position file before any head is written: a blocked
    // SldPos.dat leaves an empty SldKopf.dat, a blocked SldKopf.dat leaves no SldPos.dat at all.
    if (std::string(c.blocked) == "SldPos.dat") EXPECT_EQ(Work_File("SldKopf.dat"), "");
    else EXPECT_FALSE(test::File_Exists(root_.Work_File("SldPos.dat")));
  }
  EXPECT_EQ(root_.Run_Log(), "");
}

INSTANTIATE_TEST_SUITE_P(Drivers, BalanceExportTest, testing::ValuesIn(test::All_Backends()), test::Backend_Name);

}  // namespace
}  // namespace wendro::balances
