/*
 * Runs the keyboard export and import against real databases and compares the transfer files, the
 * table rows, the console text and the run log with expected values. The export tests fill a
 * source schema and read back TstKopf.dat (headers) and TstPos.dat (keys); the import tests place
 * fixtures under those names and query the target tables. Both functions find the files in the
 * current directory, so they are called while it is switched to the test's own work folder. The
 * tool keeps its state globally, which is why it is reset around the tests.
 */
#include "keyboards/keyboards.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/connection.h"
#include "keyboards/keyboard_export.h"
#include "log/account.h"
#include "support/test_env.h"

namespace wendro::keyboards {
namespace {

using test::Backend;
namespace account = log::account;

// getline drops the line end, so a last line counts the same with or without its newline, and an
// empty text gives no lines at all.
std::vector<std::string> Lines_Of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The ASSERT leaves this helper but not the calling test, so a missing first file still lets the
// caller compare the second one.
void Expect_Same_Lines(const std::string& actual_path, const std::string& expected_fixture) {
  ASSERT_TRUE(test::File_Exists(actual_path)) << actual_path;
  const std::vector<std::string> actual = Lines_Of(test::Read_File(actual_path));
  const std::vector<std::string> expected = Lines_Of(test::Read_File(test::Fixture_Path(expected_fixture)));
  for (std::size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
    EXPECT_EQ(i < actual.size() ? actual[i] : "(no line)", i < expected.size() ? expected[i] : "(no line)")
        << actual_path << ", line " << i + 1;
  }
}

class KeyboardTest : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam().postgres) WENDRO_REQUIRE_PG();
    test::Reset_Tool_State();
    test::Reset_Databases(GetParam());
  }
  void TearDown() override {
    test::Reset_Tool_State();
  }
  // ASSERT_EQ needs a function that returns void, so this wrapper also lets Import, which returns
  // a pair, make a checked connection. A failure is recorded here, but the caller runs on.
  void Connect(const std::string& dsn) { ASSERT_EQ(test::Connect_Tool(dsn), 0); }

  // GoogleTest builds a new fixture object for each test, so the root is constructed anew and
  // already exists when SetUp runs.
  test::Tool_Root root_;
};

class KeyboardExportTest : public KeyboardTest {
 protected:
  // The extra statements run after the schema and the fixture rows, so a test can use them to take
  // away something the fixture has just created. The session ends on return, before the tool
  // connects.
  void Prepare_Source(const std::vector<std::string>& statements = {}) {
    test::Apply_Schema(GetParam(), "source");
    test::SqlSession session(GetParam().source_dsn);
    session.Exec_Script(test::Read_File(test::Fixture_Path("keyboards/export_source.sql")));
    for (const std::string& statement : statements) session.Exec(statement);
  }
};

TEST_P(KeyboardExportTest, WritesEveryTableATerminalUsesWithTheValuesOfItsDeviceType) {
  Prepare_Source();
  test::Scoped_Cwd cwd(root_.Work());
  Connect(GetParam().source_dsn);

  EXPECT_EQ(Export_Tastatur(), 0);

  Expect_Same_Lines(root_.Work_File("TstKopf.dat"), "keyboards/expected_TstKopf.dat");
  Expect_Same_Lines(root_.Work_File("TstPos.dat"), "keyboards/expected_TstPos.dat");
  // The whole log is compared, so one further line, such as an SQL error that the export survived,
  // fails the test.
  EXPECT_EQ(root_.Run_Log(), "Tasttab. OHNE : keinem Terminal zugeordnet -> nicht übernehmen.\n");
}

// Goes in two stages on one database: first the keys' table is missing, then the headers' table as
// well. The export returns 0 both times, so the loss shows in the files and the log, not in the
// status.
TEST_P(KeyboardExportTest, MissingSourceTablesAreLoggedAndTheExportGoesOn) {
  Prepare_Source({"DROP TABLE O2108Tta"});
  {
    test::Scoped_Cwd cwd(root_.Work());
    Connect(GetParam().source_dsn);
    EXPECT_EQ(Export_Tastatur(), 0);
  }
  // Every used table keeps its header line; no key can be read.
  EXPECT_EQ(Lines_Of(test::Read_File(root_.Work_File("TstKopf.dat"))).size(), 21u);
  EXPECT_EQ(test::Read_File(root_.Work_File("TstPos.dat")), "");
  const std::string log = root_.Run_Log();
  // What follows "-1, " is the server's own wording and differs between backends, so just the
  // fixed parts of the two log lines are searched for.
  EXPECT_NE(log.find("     SQL_Open_TstPosAlt, ERROR: -1, "), std::string::npos) << log;
  EXPECT_NE(log.find("     sqlStmt : SELECT  TtaNum, TtaTyp, "), std::string::npos) << log;

  test::SqlSession(GetParam().source_dsn).Exec("DROP TABLE O2100TastTab");
  // The second run's log is compared as a whole below, so the first run's lines have to go.
  std::filesystem::remove(root_.Run_Log_Path());
  {
    test::Scoped_Cwd cwd(root_.Work());
    // There is no second Connect: this export works on the connection opened in the first block,
    // and the table was dropped through a session of its own.
    EXPECT_EQ(Export_Tastatur(), 0);
  }
  // The first run left 21 lines here, so the empty file shows that the export starts it afresh and
  // does not append.
  EXPECT_EQ(test::Read_File(root_.Work_File("TstKopf.dat")), "");
  EXPECT_EQ(test::Read_File(root_.Work_File("TstPos.dat")), "");
  // The diagnostics still hold the failed query's message, which gives the expected text in
  // whatever words the backend uses. O2108Tta is still missing too, so the absence of a
  // SQL_Open_TstPosAlt line shows that the keys are not queried once the headers have failed.
  EXPECT_EQ(root_.Run_Log(), "     SQL_Open_TstKopfAlt, ERROR: -1, " + std::string(db::Last_Diagnostics().message) +
                                "\n     sqlStmt : SELECT  TttNam, TttTxt, TttKtx,  TttSta, TttErf, TttDat,  TttArt, "
                                "TttTas, TttTtp FROM  ZCSYSTEM.O2100TastTab\n");
}

// A transfer file that cannot be created stops the export before any query.
TEST(KeyboardExportFiles, AFileThatCannotBeCreatedGives90) {
  struct Case {
    const char* blocked;
    const char* console;
  };
  const Case cases[] = {
      {"TstKopf.dat", "Erzeugen der Temporärdatei (TstTabKopfsatz) fehlgeschlagen\n"},
      {"TstPos.dat", "Erzeugen der Temporärdatei (TstTabPostensatz) fehlgeschlagen\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked);
    // This is a plain TEST without the fixture's SetUp, so each case resets the state and makes
    // its own root.
    test::Reset_Tool_State();
    test::Tool_Root root;
    // A directory under the file's name makes creating the file fail whatever rights the user
    // running the test has.
    std::filesystem::create_directory(root.Work_File(c.blocked));
    test::Scoped_Cwd cwd(root.Work());
    testing::internal::CaptureStdout();
    EXPECT_EQ(Export_Tastatur(), 90);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console);
    // The header file is created first, so when the key file is the blocked one, an empty
    // TstKopf.dat is left behind.
    if (std::string(c.blocked) == "TstPos.dat") {
      EXPECT_EQ(test::Read_File(root.Work_File("TstKopf.dat")), "");
    }
  }
}

class KeyboardImportTest : public KeyboardTest {
 protected:
  void SetUp() override {
    KeyboardTest::SetUp();
    // A skip in the base SetUp ends that function alone; without this line the target schema would
    // still be applied.
    if (IsSkipped()) return;
    test::Apply_Schema(GetParam(), "target");
    // The first tenant is the scheme tenant; the second has no code, the
    // third no number.
    test::SqlSession(GetParam().target_dsn)
        .Exec("INSERT INTO ZCS112MND (MNDLIZ, MNDNUM, MNDSCH) VALUES ('01001', '1', 'Quorvalis'), "
              "(NULL, '2', 'ANDERS'), ('01003', NULL, 'DRITTER')");
  }
  void Place(const char* fixture, const char* file) {
    test::Write_File(root_.Work_File(file), test::Read_File(test::Fixture_Path(fixture)));
  }
  // Runs the import in the working directory; returns status and console.
  std::pair<int, std::string> Import() {
    test::Scoped_Cwd cwd(root_.Work());
    Connect(GetParam().target_dsn);
    // Capturing starts after the connection is made, so the returned text holds the import's
    // output and none from connecting.
    testing::internal::CaptureStdout();
    const int status = Import_Tastatur();
    return {status, testing::internal::GetCapturedStdout()};
  }
  // NULL is printed as the word and an empty text as nothing between the bars, so the expected
  // rows can tell the two apart. The ORDER BY makes the row order independent of the order of the
  // inserts.
  std::vector<std::string> Headers() {
    return test::SqlSession(GetParam().target_dsn)
        .Query_Lines("SELECT TtbNam, TtbTxt, TtbKtx, TtbSta, TtbErf, TtbArt, TtbTas, TtbTtp, TtbOnm, TtbOtx, "
                     "TtbLiz, TtbMnd FROM Zcs110Ttb ORDER BY TtbNam, TtbLiz, TtbMnd");
  }
  std::vector<std::string> Keys() {
    return test::SqlSession(GetParam().target_dsn)
        .Query_Lines("SELECT TtaNum, TtaTyp, TtaMnu, TtaTas, TtaBch, TtaPos, TtaTxt, TtaDnc, TtaFtp, TtaDat, TtaErf, "
                     "TtaF01, TtaF02, TtaF03, TtaF04, TtaF05, TtaF06, TtaF07, TtaF08, TtaF09, TtaF10, TtaF11, "
                     "TtaF12, TtaFcd, TtaAps, TtaTav, TtaLiz, TtaMnd FROM Zcs112Tta ORDER BY TtaPos, TtaLiz, TtaMnd");
  }
};

TEST_P(KeyboardImportTest, InsertsEveryHeaderAndKeyOncePerTenant) {
  Place("keyboards/import_TstKopf.dat", "TstKopf.dat");
  Place("keyboards/import_TstPos.dat", "TstPos.dat");

  EXPECT_EQ(Import(), std::make_pair(0, std::string()));

  // A tenant row without a number gives its header the scheme tenant's code
  // and number, and its keys its own code with an empty number. The scheme
  // tenant's own copy of the header is there by then: the target's key
  // refuses the second one, which holds the same values, so it is already
  // there and named nowhere but in the insert's error lines.
  EXPECT_EQ(Headers(), (std::vector<std::string>{
                           "KB1|Kantine|NULL|1|ZCImport|3|1|3689-050|KB1|15||2",
                           "KB1|Kantine|NULL|1|ZCImport|3|1|3689-050|KB1|15|01001|1",
                           "KB2|Foyer|Ktx2|0|ZCImport|99|1|3527-010|KB2|Foyer||2",
                           "KB2|Foyer|Ktx2|0|ZCImport|99|1|3527-010|KB2|Foyer|01001|1",
                       }));
  // Holds the key's columns up to TtaTav; the comparison appends TtaLiz and TtaMnd. So full + "|2"
  // is the row with an empty code and number 2, and full + "01003|" the one with an empty number.
  // Two keys for three tenants give six rows.
  const std::string full = "KB1|3689-050|M|12345|ABC|42|Menue|D1234|F1234|NULL|ZCImport|a|b|c|d|e|f|g|h|i|j|k|l|FCD|42|1|";
  const std::string sparse =
      "KB1|3689-050|NULL|7|NULL|43|Kaffee|NULL|NULL|NULL|ZCImport|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|"
      "NULL|NULL|NULL|43|0|";
  EXPECT_EQ(Keys(), (std::vector<std::string>{full + "|2", full + "01001|1", full + "01003|", sparse + "|2",
                                              sparse + "01001|1", sparse + "01003|"}));

  // The text after "ERROR: " comes from the driver, so it is replaced by dots before the whole log
  // is compared. The statement lines stay as they are.
  std::vector<std::string> log = Lines_Of(root_.Run_Log());
  for (std::string& line : log) {
    if (line.rfind("     SQL_Insert_Zcs110Ttb, ERROR: ", 0) == 0) line = "     SQL_Insert_Zcs110Ttb, ERROR: ...";
  }
  const std::string refused = "     SQL_Insert_Zcs110Ttb, ERROR: ...";
  const std::string statement = "     sqlStmt : INSERT INTO Zcsystem.Zcs110Ttb (TtbNam, TtbTxt, TtbKtx, TtbSta, TtbErf, "
                                "TtbArt, TtbTas, TtbTtp, TtbOnm, TtbOtx, TtbLiz, TtbMnd) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                                "?, ?, ?, ?)";
  // The order follows the header file: KB1's refused copy, the short record, then KB2's refused
  // copy. The short key record comes last because the keys are imported after the headers.
  EXPECT_EQ(log, (std::vector<std::string>{refused, statement, "TstKopf.dat: Satz \"KURZ\" unvollständig (weniger als 12 Felder) -> nicht übernehmen.",
                                           refused, statement,
                                           "TstPos.dat: Satz \"KURZ\" unvollständig (weniger als 26 Felder) -> nicht übernehmen."}));
  long long already = 0;
  // One refused copy for each of the two headers gives 2, summed over the tenants so that the
  // check does not depend on which one it is booked under.
  for (const account::Tenant_Counts& row : account::Of(account::Target::Zcs110Ttb).tenants) already += row.already;
  EXPECT_EQ(already, 2);
}

TEST_P(KeyboardImportTest, AMissingFileGives90) {
  struct Case {
    const char* present;
    const char* console;
    // Header rows expected afterwards: 4 is two headers with two rows each, since the third
    // tenant's copy is refused as a duplicate.
    std::size_t headers;
  };
  // Without headers no key is read; without keys the headers stay.
  const Case cases[] = {
      {"TstPos.dat", "Öffnen der Temporärdatei (Tastatur Kopfsätze) fehlgeschlagen\n", 0},
      {"TstKopf.dat", "Öffnen der Temporärdatei (Tastatur Postensätze) fehlgeschlagen\n", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.present);
    test::SqlSession target(GetParam().target_dsn);
    // Both cases share one SetUp, so the rows and files of the case before are cleared here;
    // otherwise its leftovers would change the counts, or supply the file that is meant to be
    // missing.
    target.Exec("DELETE FROM Zcs110Ttb");
    target.Exec("DELETE FROM Zcs112Tta");
    std::filesystem::remove(root_.Work_File("TstKopf.dat"));
    std::filesystem::remove(root_.Work_File("TstPos.dat"));
    Place(std::string(c.present) == "TstKopf.dat" ? "keyboards/import_TstKopf.dat" : "keyboards/import_TstPos.dat",
          c.present);

    EXPECT_EQ(Import(), std::make_pair(90, std::string(c.console)));
    EXPECT_EQ(Headers().size(), c.headers);
    EXPECT_TRUE(Keys().empty());
  }
}

// The two database suites run once per backend. KeyboardExportFiles needs no database and is not
// listed here, so it runs once.
INSTANTIATE_TEST_SUITE_P(Drivers, KeyboardExportTest, testing::ValuesIn(test::All_Backends()), test::Backend_Name);
INSTANTIATE_TEST_SUITE_P(Drivers, KeyboardImportTest, testing::ValuesIn(test::All_Backends()), test::Backend_Name);

}  // namespace
}  // namespace wendro::keyboards
