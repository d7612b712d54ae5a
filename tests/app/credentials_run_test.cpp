// The credentials file through the whole tool: the login really reaches the
// server, and the source's database system decides the clean-up delete.
#include <gtest/gtest.h>

#include <string>

#include "config/encipher.h"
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
