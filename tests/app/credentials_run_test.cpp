// The credentials file through the whole tool: the login really reaches the
// server, and the source's database system decides the clean-up delete.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/encipher.h"
#include "support/account_check.h"
#include "support/test_env.h"

namespace wendro {
namespace {

constexpr const char* kKey = "Demo7ky";

// Fails the running test when Encipher_Value does not return 0. EXPECT is used because gtest's
// ASSERT macros cannot stand in a function that returns a value. The returned string is a copy, so
// it outlives the local buffer.
std::string Enciphered(const std::string& value) {
  char hex[config::kMaxCipherTextCapacity];
  EXPECT_EQ(config::Encipher_Value(value.data(), value.size(), kKey, hex, sizeof hex), 0);
  return hex;
}

// Only the third field of each numbered line is enciphered; the number and the keyword stay
// readable. A run given this text needs kKeySetting in its environment.
std::string Credentials(const std::string& login, const std::string& password, const std::string& db_system) {
  return ";Benutzer;\n1;LOGIN;" + Enciphered(login) + "\n;Kennwort;\n2;PASS;" + Enciphered(password) +
         "\n;System;\n3;DB_SYSTEM;" + Enciphered(db_system) + "\n";
}

// Built from kKey, so the tool gets the same key that Enciphered uses.
const std::string kKeySetting = std::string("WENDRO_CIPHER_KEY=") + kKey;

TEST(CredentialsRun, CleanUpDeleteRunsOnlyForSqlServerSources) {
  // The names that delete differ only in case from MSSQL or SQLSERVER. The whole name has to
  // match: neither "SQLSERVER2019" nor "MS SQL" deletes.
  const struct {
    const char* db_system;
    bool deletes;
  } cases[] = {{"MSSQL", true}, {"mssql", true}, {"SQLSERVER", true}, {"SqlServer", true},
               {"MS SQL", false}, {"POSTGRES", false}, {"", false}, {"SQLSERVER2019", false}};
  for (const auto& c : cases) {
    test::Backend sqlite{"SQLite", "WSRC", "WTGT", false};
    // The cases share one pair of databases. Without the reset, the row T1 kept by "MS SQL" would
    // still be there for "POSTGRES".
    test::Reset_Databases(sqlite);
    test::Apply_Schema(sqlite, "source");
    test::Apply_Schema(sqlite, "target");
    {
      // This scope closes the session before the tool opens the same database.
      test::SqlSession source("WSRC");
      source.Exec("INSERT INTO Zcs1140Com (ComNam, ComIpa) VALUES ('T1', '10.0.0.1')");
    }
    test::Tool_Root root;
    test::Write_File(root.Credentials_Path(), Credentials("egal", "egal", c.db_system));
    const test::Tool_Result result = test::Run_Wendro(root, {"WSRC", "WTGT"}, {kKeySetting});
    test::SqlSession source("WSRC");
    // T1 is the only row, so an empty result means that the delete ran.
    EXPECT_EQ(source.Query("SELECT ComNam FROM Zcs1140Com").empty(), c.deletes) << c.db_system << result.console;
  }
}

// The files of the log folder whose names start with prefix.
std::vector<std::string> Log_Files(const test::Tool_Root& root, const std::string& prefix) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(root.Root() + "/Quorvalis_php/log")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) files.push_back(name);
  }
  return files;
}

// The clean-up delete of a SQL Server source loses nothing: the rows go
// into a file of the log folder first, one transfer line each, and the
// account and the run log say how many and where. The terminals it leaves
// without parameters are lost to the run, not left out by rule. Rows that
// cannot be saved whole are not deleted.
TEST(CredentialsRun, CleanUpDeleteSavesTheRowsFirst) {
  const test::Backend sqlite = test::All_Backends().front();
  const struct {
    const char* name;
    const char* prepare;  // on the source after the sample
    bool deleted;
    std::vector<std::string> account;  // in this order
    std::string log_line;              // up to the file name
  } cases[] = {
      {"saved and deleted", "", true,
       {"\nERGEBNIS: NICHT vollst\xC3\xA4ndig (1 Mangel)\n",
        "Mangel: Zcs1140Trm: 2 S\xC3\xA4tze ohne Kommunikationsparameter, diese hat der Lauf in Zcs1140Com "
        "gel\xC3\xB6scht\n",
        "Zcs1140Com der Quelle geleert: 2 S\xC3\xA4tze, gesichert in WendroRun#Zcs1140Com_",
        "Nach Regel ausgelassen, kein Mangel: Zcs1140Trm 1 Satz ohne Kommunikationsparameter (OhneKomm)\n"},
       "Zcs1140Com der Quelle geleert: 2 S\xC3\xA4tze, gesichert in WendroRun#Zcs1140Com_"},
      // SQLite keeps a value longer than its column's declared width.
      {"a value too long to save", "UPDATE Zcs1140Com SET ComDwl = printf('%.300c', 'x') WHERE ComNam = 'TOR2'",
       false,
       {"Zcs1140Com der Quelle nicht geleert: Sicherung in WendroRun#Zcs1140Com_",
        "Nach Regel ausgelassen, kein Mangel: Zcs1140Trm 1 Satz ohne Kommunikationsparameter (OhneKomm)\n"},
       "Zcs1140Com der Quelle nicht geleert: Sicherung in WendroRun#Zcs1140Com_"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::Reset_Databases(sqlite);
    test::Apply_Schema(sqlite, "source");
    test::Apply_Schema(sqlite, "target");
    {
      test::SqlSession source(sqlite.source_dsn);
      test::Apply_Sample(source, "source");
      if (*c.prepare != '\0') source.Exec(c.prepare);
      test::SqlSession target(sqlite.target_dsn);
      test::Apply_Sample(target, "target");
    }
    test::Tool_Root root;
    test::Write_File(root.Credentials_Path(), Credentials("egal", "egal", "MSSQL"));
    const test::Tool_Result result = test::Run_Wendro(root, {"WSRC", "WTGT"}, {kKeySetting});
    EXPECT_EQ(result.exit_code, 0) << result.console;
    const std::string account = test::Account(root);
    test::Expect_In_Order(account, c.account);
    EXPECT_EQ(account.find("Mangel: Zcs1140Trm: ") == std::string::npos, !c.deleted) << account;
    EXPECT_NE(root.Run_Log().find("\n" + c.log_line), std::string::npos) << root.Run_Log();
    test::Expect_Account_Reconciles(root);

    test::SqlSession source(sqlite.source_dsn);
    const std::vector<std::string> saved = Log_Files(root, "WendroRun#Zcs1140Com_");
    if (!c.deleted) {
      EXPECT_EQ(source.Query("SELECT ComNam FROM Zcs1140Com").size(), 2u);
      EXPECT_TRUE(saved.empty());
      continue;
    }
    EXPECT_TRUE(source.Query("SELECT ComNam FROM Zcs1140Com").empty());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_NE(account.find(saved[0] + "\n"), std::string::npos) << account;
    // Put back from the file, the rows are the sample's again.
    EXPECT_EQ(test::Read_File(root.Root() + "/Quorvalis_php/log/" + saved[0]),
              "HALLE1,10.1.0.21,10.1.0.1,10.1.0.5,1,30,255.255.255.0,TCP,3001,1,8,,,,C:\\Quorvalis\\dl,1,0,\n"
              "TOR2,10.1.0.22,10.1.0.1,10.1.0.5,1,30,255.255.255.0,TCP,3001,1,8,0049,0711,123456,,1,0,\n");
  }
}

// psqlODBC takes the login of the connect over the DSN's; the test DSN has
// none, so only the credentials file can log in.
TEST(CredentialsRun, LoginAndPasswordReachTheServer) {
  WENDRO_REQUIRE_PG();
  test::Backend pg{"PostgreSQL", "WPGSRC", "WPGTGT", true};
  test::Reset_Databases(pg);
  test::Apply_Schema(pg, "source");
  test::Apply_Schema(pg, "target");

  test::Tool_Root good;
  test::Write_File(good.Credentials_Path(), Credentials(test::Pg_User(), test::Pg_Password(), "POSTGRES"));
  const test::Tool_Result ok = test::Run_Wendro(good, {"WPGNOLOGIN", "WPGNOLOGIN", "/D"}, {kKeySetting});
  // Success is read from the run log: no failure message, and the end line was reached.
  EXPECT_EQ(good.Run_Log().find("fehlgeschlagen"), std::string::npos) << good.Run_Log() << ok.console;
  EXPECT_NE(good.Run_Log().find("Import beendet:"), std::string::npos);

  // The prefix makes this differ from the real password whatever that is.
  const std::string wrong = "falsch-" + test::Pg_Password();
  test::Tool_Root bad;
  test::Write_File(bad.Credentials_Path(), Credentials(test::Pg_User(), wrong, "POSTGRES"));
  const test::Tool_Result failed = test::Run_Wendro(bad, {"WPGNOLOGIN", "WPGNOLOGIN", "/D"}, {kKeySetting});
  EXPECT_EQ(failed.exit_code, 255);
  EXPECT_NE(failed.console.find("Connect Error: SQLCode: "), std::string::npos) << failed.console;
  EXPECT_NE(failed.console.find("Datenbankverbindung fehlgeschlagen, Fehler: -1\n"), std::string::npos);
  // The whole log is compared, so it also shows that the run stopped at the source connect,
  // without a target connect message or an end line.
  EXPECT_EQ(bad.Run_Log(),
            "\n>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>Import gestartet:\n"
            "Verbinden mit Quell-Datenbank fehlgeschlagen, Fehler: -1\n");
  // Neither password may appear in the console output or run log of either run, the successful one
  // included.
  for (const std::string& secret : {wrong, test::Pg_Password()}) {
    EXPECT_EQ(failed.console.find(secret), std::string::npos);
    EXPECT_EQ(bad.Run_Log().find(secret), std::string::npos);
    EXPECT_EQ(ok.console.find(secret), std::string::npos);
    EXPECT_EQ(good.Run_Log().find(secret), std::string::npos);
  }
}

}  // namespace
}  // namespace wendro
