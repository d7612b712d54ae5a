// The database password of the credentials file leaves no trace of its text
// anywhere the tool writes: console (with the debug flag on), run log, its
// backup and the transfer files, whether the server takes the password or
// refuses it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/encipher.h"
#include "support/test_env.h"

namespace wendro {
namespace {

constexpr const char* kKey = "Sec7key";
const char* kTransferFiles[] = {"Device.dat", "SldKopf.dat", "SldPos.dat", "TstKopf.dat", "TstPos.dat"};
constexpr long kRotationThreshold = 10485760;

std::string Enciphered(const std::string& value) {
  char hex[config::kMaxCipherTextCapacity];
  EXPECT_EQ(config::Encipher_Value(value.data(), value.size(), kKey, hex, sizeof hex), 0);
  return hex;
}

std::string Credentials(const std::string& password) {
  return ";Benutzer;\n1;LOGIN;" + Enciphered(test::Pg_User()) + "\n;Kennwort;\n2;PASS;" + Enciphered(password) +
         "\n;System;\n3;DB_SYSTEM;" + Enciphered("POSTGRES") + "\n";
}

// The test's odbc.ini and a source data source without a login, made from
// the target's (WPGNOLOGIN) with the source database.
std::string Ini_With_Source_Without_Login() {
  const std::string ini = test::Read_File(test::Test_Dir() + "/odbc.ini");
  const std::string header = "[WPGNOLOGIN]\n";
  const std::size_t start = ini.find(header) + header.size();
  std::string section = ini.substr(start, ini.find("\n\n", start) - start);
  const std::string database = "Database=" + test::Pg_Database("WPGNOLOGIN");
  section.replace(section.find(database), database.size(), "Database=" + test::Pg_Database("WPGSRC"));
  const std::string path = test::Test_Dir() + "/odbc-secrets.ini";
  test::Write_File(path, ini + "\n[WSECSRC]\n" + section + "\n\n");
  return path;
}

void Load_Source(const std::string& dsn) {
  test::SqlSession source(dsn);
  source.Exec("INSERT INTO Zcs1140Trm (TrmNam, TrmMod, TrmTxt) VALUES ('T1', '3527-010', 'Pforte')");
  source.Exec("INSERT INTO Zcs1140Com (ComNam, ComIpa) VALUES ('T1', '10.0.0.1')");
  source.Exec("INSERT INTO Zcs401Zls (ZlsTrm, ZlsLes) VALUES ('T1', '2')");
  source.Exec("INSERT INTO Zcs114Tsm (TsmNam, TsmTyp, TsmTas, TsmSal) VALUES ('T2', '3527-010', 'TAS1', 'SAL1')");
  source.Exec("INSERT INTO O2101SalTab (TslNam, TslTxt) VALUES ('SAL1', 'Saldo')");
  source.Exec("INSERT INTO G2101SalLst (TsaSal, TsaLfd, TsaAus) VALUES ('SAL1', '1', '100')");
  source.Exec("INSERT INTO O2100TastTab (TttNam, TttTxt, TttTtp) VALUES ('TAS1', 'Tasten', '3527-010')");
  source.Exec("INSERT INTO O2108Tta (TtaNum, TtaPos, TtaTxt) VALUES ('TAS1', '1', 'Taste')");
}

// A run log just below the rotation size, so that the run's first line
// moves it into the backup.
void Fill_Run_Log(const test::Tool_Root& root) {
  std::string log(static_cast<std::size_t>(kRotationThreshold) - 10, '.');
  for (std::size_t at = 99; at < log.size(); at += 100) log[at] = '\n';
  test::Write_File(root.Run_Log_Path(), log);
}

TEST(Secrets, PasswordTextAppearsNowhere) {
  WENDRO_REQUIRE_PG();
  const test::Backend pg{"PostgreSQL", "WPGSRC", "WPGTGT", true};
  test::Reset_Databases(pg);
  test::Apply_Schema(pg, "source");
  test::Apply_Schema(pg, "target");
  Load_Source("WPGSRC");
  const test::Backend sqlite{"SQLite", "WSRC", "WTGT", false};
  test::Reset_Databases(sqlite);
  test::Apply_Schema(sqlite, "source");
  Load_Source("WSRC");
  const std::string ini = Ini_With_Source_Without_Login();

  const std::string right = test::Pg_Password();
  const std::string wrong = "falsch-" + right;  // holds the right one too
  struct Case {
    std::string password;
    std::string source;  // the SQLite source ignores the login: the target refuses it
    int exit_code;
  };
  for (const Case& c : {Case{right, "WSECSRC", 0}, Case{wrong, "WSRC", 255}}) {
    SCOPED_TRACE(c.password == right ? "right password" : "wrong password");
    test::Tool_Root root;
    test::Write_File(root.Credentials_Path(), Credentials(c.password));
    Fill_Run_Log(root);
    const test::Tool_Result result = test::Run_Wendro(root, {c.source, "WPGNOLOGIN", "/D"},
                                                      {std::string("WENDRO_CIPHER_KEY=") + kKey, "ODBCINI=" + ini});
    EXPECT_EQ(result.exit_code, c.exit_code) << result.console << root.Run_Log();
    if (c.password == right) {
      EXPECT_EQ(result.console, "");
      EXPECT_NE(root.Run_Log().find("Import beendet:"), std::string::npos) << root.Run_Log();
    } else {
      EXPECT_EQ(result.console.rfind("Connect Error: SQLCode: ", 0), 0u) << result.console;
      EXPECT_NE(result.console.find("Datenbankverbindung fehlgeschlagen, Fehler: -1\n"), std::string::npos);
      EXPECT_EQ(root.Run_Log(), "Verbinden mit Ziel-Datenbank fehlgeschlagen, Fehler: -1\n");
    }
    ASSERT_TRUE(test::File_Exists(root.Backup_Path()));

    std::vector<std::pair<std::string, std::string>> outputs = {
        {"console", result.console}, {"run log", root.Run_Log()}, {"backup", test::Read_File(root.Backup_Path())}};
    for (const char* file : kTransferFiles) {
      ASSERT_TRUE(test::File_Exists(root.Work_File(file))) << file;
      outputs.emplace_back(file, test::Read_File(root.Work_File(file)));
    }
    EXPECT_NE(outputs[3].second.find("TRM,T1,"), std::string::npos);  // the files hold the data
    for (const auto& [where, text] : outputs) {
      EXPECT_EQ(text.find(right), std::string::npos) << "password in the " << where;
    }
  }
}

}  // namespace
}  // namespace wendro
