// The run's account file: written by every run past the command line, a
// failed connect included; a file that cannot be written is named and
// changes nothing else; values reach it only as data.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/account_check.h"
#include "support/test_env.h"

namespace wendro {
namespace {

namespace fs = std::filesystem;

TEST(Account, TooFewArgumentsWriteNone) {
  test::Tool_Root root;
  EXPECT_EQ(test::Run_Wendro(root, {"WSRC"}).exit_code, 255);
  EXPECT_FALSE(test::File_Exists(test::Account_Path(root)));
}

// A failed source connect ends the run early: the account says so, with the
// names as they came, a printf directive and a line break as plain data, and
// replaces the account of the run before.
TEST(Account, FailedConnectWritesWhatTheRunGotTo) {
  test::Tool_Root root;
  test::Write_File(test::Account_Path(root), "old account\n");
  const test::Tool_Result result = test::Run_Wendro(root, {"no%s%n\nsuch", "wtgt"});
  EXPECT_EQ(result.exit_code, 255);
  const std::string account = test::Account(root);
  EXPECT_EQ(account.find("old account"), std::string::npos);
  EXPECT_NE(account.find("Quelle (ODBC)                     : NO%S%N?SUCH\n"), std::string::npos) << account;
  EXPECT_NE(account.find("Ziel (ODBC)                       : WTGT\n"), std::string::npos) << account;
  EXPECT_NE(account.find("Laufstatus                        :       -1\n"), std::string::npos) << account;
  EXPECT_NE(account.find("Exit-Status                       :      255\n"), std::string::npos) << account;
  EXPECT_NE(account.find("nicht durchgeführt (Quelle nicht erreicht)\n"), std::string::npos) << account;
  // The run log holds no more than its failure line: the cause stands here.
  EXPECT_NE(account.find("\nERGEBNIS: Lauf vorzeitig beendet, Status -1 - Verbindung zur Quelle fehlgeschlagen.\n"
                         "Ursache: Zugangsdatei " +
                         root.Credentials_Path() +
                         " nicht geöffnet: No such file or directory\n"
                         "Ursache: SQLSTATE IM002: [unixODBC][Driver Manager]Data source name not found"),
            std::string::npos)
      << account;
  test::Expect_Account_Reconciles(root);
}

// An account file that cannot be written is named on the console before
// the run starts; nothing is written, the run log of the run before stays.
TEST(Account, UnwritableFileIsNamedAndChangesNothingElse) {
  test::Tool_Root root;
  fs::create_directories(test::Account_Path(root));  // a folder where the file belongs
  test::Write_File(root.Run_Log_Path(), "earlier run\n");
  const test::Tool_Result result = test::Run_Wendro(root, {"NOSUCHDSN", "WTGT"});
  EXPECT_EQ(result.exit_code, 255);
  EXPECT_EQ(result.console, "Protokollordner " + root.Root() +
                                "/Quorvalis_php/log nicht beschreibbar (WendroRun#Bilanz.txt: Is a directory) - "
                                "Lauf nicht gestartet\n");
  EXPECT_EQ(root.Run_Log(), "earlier run\n");
  EXPECT_FALSE(test::File_Exists(root.Root() + "/Quorvalis_php/log/WendroRun#NichtUebernommen.txt"));
}

// The read-back switch takes 0 or 1 only, the batch size a positive number;
// any other value stops the run before the run log, a connect or the account.
TEST(Account, SettingsOutsideTheirValuesAreRefused) {
  struct Case {
    std::string setting;
    std::string message;
  };
  const std::string batch_allowed = "\": erlaubt ist eine Zahl von 1 bis 1000000\n";
  const std::string timeout_allowed = "\": erlaubt ist eine Zahl von 0 bis 999999999\n";
  const Case cases[] = {
      {"WENDRO_VERIFY=2", "Ungültige Einstellung WENDRO_VERIFY=\"2\": erlaubt sind 0 und 1\n"},
      {"WENDRO_VERIFY=yes", "Ungültige Einstellung WENDRO_VERIFY=\"yes\": erlaubt sind 0 und 1\n"},
      {"WENDRO_VERIFY= 1", "Ungültige Einstellung WENDRO_VERIFY=\" 1\": erlaubt sind 0 und 1\n"},
      {"WENDRO_VERIFY=00", "Ungültige Einstellung WENDRO_VERIFY=\"00\": erlaubt sind 0 und 1\n"},
      {"WENDRO_BATCH=0", "Ungültige Einstellung WENDRO_BATCH=\"0\": erlaubt ist eine Zahl von 1 bis 1000000\n"},
      {"WENDRO_BATCH=-5", "Ungültige Einstellung WENDRO_BATCH=\"-5\": erlaubt ist eine Zahl von 1 bis 1000000\n"},
      {"WENDRO_BATCH=12x", "Ungültige Einstellung WENDRO_BATCH=\"12x\": erlaubt ist eine Zahl von 1 bis 1000000\n"},
      {"WENDRO_BATCH= 64", "Ungültige Einstellung WENDRO_BATCH=\" 64\": erlaubt ist eine Zahl von 1 bis 1000000\n"},
      {"WENDRO_BATCH=99999999999999999999",
       "Ungültige Einstellung WENDRO_BATCH=\"99999999999999999999" + batch_allowed},
      {"WENDRO_BATCH=1000001", "Ungültige Einstellung WENDRO_BATCH=\"1000001" + batch_allowed},
      // The value as given, but control bytes and an endless tail.
      {"WENDRO_VERIFY=a\tb", "Ungültige Einstellung WENDRO_VERIFY=\"a?b\": erlaubt sind 0 und 1\n"},
      {"WENDRO_BATCH=" + std::string(50, '7'),
       "Ungültige Einstellung WENDRO_BATCH=\"" + std::string(40, '7') + "..." + batch_allowed},
      {"WENDRO_TIMEOUT=-1", "Ungültige Einstellung WENDRO_TIMEOUT=\"-1" + timeout_allowed},
      {"WENDRO_TIMEOUT=1.5", "Ungültige Einstellung WENDRO_TIMEOUT=\"1.5" + timeout_allowed},
      {"WENDRO_TIMEOUT=1234567890", "Ungültige Einstellung WENDRO_TIMEOUT=\"1234567890" + timeout_allowed},
  };
  for (const Case& c : cases) {
    test::Tool_Root root;
    const test::Tool_Result result = test::Run_Wendro(root, {"WSRC", "WTGT"}, {c.setting});
    EXPECT_EQ(result.console, c.message) << c.setting;
    EXPECT_EQ(result.exit_code, 255) << c.setting;
    EXPECT_FALSE(test::File_Exists(root.Run_Log_Path())) << c.setting;
    EXPECT_FALSE(test::File_Exists(test::Account_Path(root))) << c.setting;
  }
}

TEST(Account, VerifyOffSaysTheCheckWasNotMade) {
  const test::Backend sqlite = test::All_Backends().front();
  test::Reset_Databases(sqlite);
  test::Apply_Schema(sqlite, "source");
  test::Apply_Schema(sqlite, "target");
  for (const char* value : {"0", "1"}) {
    test::Tool_Root root;
    const test::Tool_Result result =
        test::Run_Wendro(root, {sqlite.source_dsn, sqlite.target_dsn}, {std::string("WENDRO_VERIFY=") + value});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.console, "");
    const std::string account = test::Account(root);
    if (value == std::string("0")) {
      EXPECT_NE(account.find("\nnicht durchgeführt (WENDRO_VERIFY=0)\n\nERGEBNIS: Alles übernommen, nicht geprüft.\n"),
                std::string::npos)
          << account;
    } else {
      EXPECT_NE(account.find("\nGeprüfte Sätze                    :        0\n"), std::string::npos) << account;
      EXPECT_NE(account.find("\nERGEBNIS: Alles übernommen und geprüft.\n"), std::string::npos) << account;
    }
  }
}

}  // namespace
}  // namespace wendro
