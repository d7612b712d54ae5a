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

const std::string kCannotWrite =
    "Schreiben der Bilanzdatei ../../Quorvalis_php/log/WendroRun#Bilanz.txt fehlgeschlagen";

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
  EXPECT_NE(account.find("nicht durchgeführt (Ziel nicht erreicht)\n"), std::string::npos) << account;
  EXPECT_NE(account.find("\nERGEBNIS: Lauf vorzeitig beendet, Status -1 - Einzelheiten in WendroRun#Log.txt.\n"),
            std::string::npos)
      << account;
  test::Expect_Account_Reconciles(root);
}

// An account file that cannot be written is named on the console and in the
// run log; the run log otherwise and the exit status stay as they are.
TEST(Account, UnwritableFileIsNamedAndChangesNothingElse) {
  test::Tool_Root root;
  fs::create_directories(test::Account_Path(root));  // a folder where the file belongs
  const test::Tool_Result result = test::Run_Wendro(root, {"NOSUCHDSN", "WTGT"});
  EXPECT_EQ(result.exit_code, 255);
  EXPECT_EQ(result.console, "Datenbankverbindung fehlgeschlagen, Fehler: -1\n" + kCannotWrite + "\n");
  EXPECT_EQ(root.Run_Log(),
            "\n>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>Import gestartet:\n"
            "Verbinden mit Quell-Datenbank fehlgeschlagen, Fehler: -1\n" +
                kCannotWrite + "\n");
}

// The read-back switch takes 0 or 1 only, the batch size a positive number;
// any other value stops the run before the run log, a connect or the account.
TEST(Account, SettingsOutsideTheirValuesAreRefused) {
  struct Case {
    const char* setting;
    const char* message;
  };
  const Case cases[] = {
      {"WENDRO_VERIFY=2", "Ungültige Einstellung WENDRO_VERIFY: erlaubt sind 0 und 1\n"},
      {"WENDRO_VERIFY=yes", "Ungültige Einstellung WENDRO_VERIFY: erlaubt sind 0 und 1\n"},
      {"WENDRO_VERIFY= 1", "Ungültige Einstellung WENDRO_VERIFY: erlaubt sind 0 und 1\n"},
      {"WENDRO_VERIFY=00", "Ungültige Einstellung WENDRO_VERIFY: erlaubt sind 0 und 1\n"},
      {"WENDRO_BATCH=0", "Ungültige Einstellung WENDRO_BATCH: erlaubt ist eine Zahl ab 1\n"},
      {"WENDRO_BATCH=-5", "Ungültige Einstellung WENDRO_BATCH: erlaubt ist eine Zahl ab 1\n"},
      {"WENDRO_BATCH=12x", "Ungültige Einstellung WENDRO_BATCH: erlaubt ist eine Zahl ab 1\n"},
      {"WENDRO_BATCH= 64", "Ungültige Einstellung WENDRO_BATCH: erlaubt ist eine Zahl ab 1\n"},
      {"WENDRO_BATCH=99999999999999999999", "Ungültige Einstellung WENDRO_BATCH: erlaubt ist eine Zahl ab 1\n"},
      {"WENDRO_TIMEOUT=-1", "Ungültige Einstellung WENDRO_TIMEOUT: erlaubt ist eine Zahl ab 0\n"},
      {"WENDRO_TIMEOUT=1.5", "Ungültige Einstellung WENDRO_TIMEOUT: erlaubt ist eine Zahl ab 0\n"},
      {"WENDRO_TIMEOUT=1234567890", "Ungültige Einstellung WENDRO_TIMEOUT: erlaubt ist eine Zahl ab 0\n"},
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
