#include "db/connection.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "db/statement.h"
#include "support/test_env.h"

namespace wendro::db {
namespace {

class ConnectionTest : public testing::Test {
 protected:
  void SetUp() override { test::Reset_Tool_State(); }
  void TearDown() override { test::Reset_Tool_State(); }

  // Connect_Dsn with its console output.
  std::pair<int, std::string> Connect(std::string name) {
    std::vector<char> dsn(name.begin(), name.end());
    dsn.push_back('\0');
    testing::internal::CaptureStdout();
    const int result = Connect_Dsn(dsn.data());
    return {result, testing::internal::GetCapturedStdout()};
  }

  test::Tool_Root root_;
  test::Scoped_Cwd cwd_{root_.Work()};
};

// unixODBC itself refuses names over 32 characters, so a 40-character name
// fails in the driver manager; the tool passes it on all the same.
TEST_F(ConnectionTest, NamesOverFortyCharactersAreNotUsed) {
  Session_Settings debug = test::Tool_Settings();
  debug.debug = true;
  test::New_Tool_Session(debug);
  auto [forty, forty_console] = Connect(std::string(40, 'D'));
  EXPECT_EQ(forty, -1);
  EXPECT_EQ(forty_console.find("Odbc-Name zu lang!"), std::string::npos);
  EXPECT_NE(forty_console.find("Connect Error: SQLCode: "), std::string::npos);

  auto [longer, longer_console] = Connect(std::string(41, 'D'));
  EXPECT_EQ(longer, -1);
  EXPECT_EQ(longer_console.rfind("Odbc-Name zu lang!Connect Error: SQLCode: ", 0), 0u) << longer_console;
  EXPECT_NE(longer_console.find("Datenbankverbindung fehlgeschlagen, Fehler: -1\n"), std::string::npos);
}

TEST_F(ConnectionTest, NewSystemNameInLowerCaseIsRecognised) {
  const std::string ini = test::Test_Dir() + "/zc-odbc.ini";
  test::Write_File(ini, test::Read_File(test::Test_Dir() + "/odbc.ini") + "[QUORVALIS_ZC]\nDriver=SQLite3\nDatabase=" +
                            test::Test_Dir() + "/zc.db\n");
  const std::string saved = getenv("ODBCINI");
  setenv("ODBCINI", ini.c_str(), 1);
  auto [result, console] = Connect("quorvalis_zc");
  setenv("ODBCINI", saved.c_str(), 1);
  EXPECT_EQ(result, 0) << console;
  EXPECT_TRUE(New_System_Source());
  EXPECT_FALSE(SchemaQualified());
  EXPECT_EQ(Db_System(), "");
  // The next connect clears the flag; the run driver restores the mode.
  auto [other, other_console] = Connect("wtgt");
  EXPECT_EQ(other, 0) << other_console;
  EXPECT_FALSE(New_System_Source());
  EXPECT_FALSE(SchemaQualified());
}

// A second connect without a disconnect must end the first session cleanly,
// and the SQLite schema name is attached only once per connection.
TEST_F(ConnectionTest, ReconnectWithoutDisconnect) {
  test::Reset_Databases({"SQLite", "WSRC", "WTGT", false});
  {
    test::SqlSession session("WTGT");
    session.Exec("CREATE TABLE Probe (A VARCHAR(5))");
  }
  EXPECT_EQ(Connect_Odbc("", "", "WTGT"), 0);
  EXPECT_EQ(Connect_Odbc("", "", "WTGT"), 0);
  EXPECT_EQ(Execute("SQL_Insert_Probe", "INSERT INTO ZCSYSTEM.Probe (A) VALUES (?)", Params{Text_Param("x")}), 0);
  EXPECT_EQ(Execute("SQL_Insert_Probe", "INSERT INTO Probe (A) VALUES (?)", Params{Text_Param("y")}), 0);
  EXPECT_EQ(Disconnect_Odbc(), 0);
  EXPECT_EQ(Disconnect_Odbc(), 0);
  EXPECT_EQ(root_.Run_Log(), "");
}

// The account names the server by its own version text, as the operator
// knows the release ("15.10", "10.11.6-MariaDB"), not by the driver's
// padded SQL_DBMS_VER ("15.0.10", "10.11.000006").
class ServerVersionTest : public test::Target_Test {};

TEST_P(ServerVersionTest, IsTheServersOwnText) {
  const test::Backend& backend = GetParam();
  const bool mariadb = test::Is_Mariadb_Dsn(backend.target_dsn);
  const char* query = backend.postgres ? "SHOW server_version" : mariadb ? "SELECT VERSION()" : "SELECT sqlite_version()";
  const std::string version = session_->Query_Lines(query).at(0);
  const std::string server = Describe_Connection().server;
  // "<SQL_DBMS_NAME> <version>"
  EXPECT_EQ(server.substr(server.find(' ') + 1), version) << server;
}

INSTANTIATE_TEST_SUITE_P(Drivers, ServerVersionTest, testing::ValuesIn(test::Statement_Backends()),
                         test::Backend_Name);

}  // namespace
}  // namespace wendro::db
