// Whole runs that stop, or go on with something missing, and what each says
// where: the console, the run log, the account and the exit status. A
// refusal before any connect writes nothing; a failed connect's cause and
// what the credentials file held stand in the account; a transfer file that
// cannot be created is the link named, not the source.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/encipher.h"
#include "support/account_check.h"
#include "support/terminal.h"
#include "support/sample_run.h"
#include "support/test_env.h"
#include "support/tool_process.h"

namespace wendro {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKey = "Demo7ky";
const std::string kKeySetting = std::string("WENDRO_CIPHER_KEY=") + kKey;
const std::string kStartLine = "\n>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>Import gestartet:\n";
const std::string kEndLine = "\n<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<Import beendet:\n";
const std::string kConnectFailed = "Datenbankverbindung fehlgeschlagen, Fehler: -1\n";
const std::string kNoDsn = "SQLSTATE IM002: [unixODBC][Driver Manager]Data source name not found";
const std::string kClean = "\nERGEBNIS: Alles übernommen und geprüft.\n";
// The export's notices on the sample installation.
const std::string kSampleNotices =
    "Saldotab. SALDO9 : keinem Terminal zugeordnet -> nicht übernehmen.\n"
    "Tasttab. TAST07 : keinem Terminal zugeordnet -> nicht übernehmen.\n";
// Placeholder for the test root in expected texts.
constexpr const char* kRoot = "{root}";

std::string Enciphered(const std::string& value) {
  char hex[config::kMaxCipherTextCapacity];
  EXPECT_EQ(config::Encipher_Value(value.data(), value.size(), kKey, hex, sizeof hex), 0);
  return hex;
}

std::string Record(const std::string& name, int number, const std::string& key, const std::string& value) {
  return ";" + name + ";\n" + std::to_string(number) + ";" + key + ";" + Enciphered(value) + "\n";
}

std::string Credentials() {
  return Record("Benutzer", 1, "LOGIN", "wendro") + Record("Kennwort", 2, "PASS", "geheim") +
         Record("System", 3, "DB_SYSTEM", "SQLITE");
}

void Write_Credentials(const test::Tool_Root& root, const std::string& content) {
  test::Write_File(root.Credentials_Path(), content);
}

void Make_Read_Only(const std::string& folder) {
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
}

std::string With_Root(std::string text, const test::Tool_Root& root) {
  for (std::size_t at = text.find(kRoot); at != std::string::npos; at = text.find(kRoot, at)) {
    text.replace(at, std::string(kRoot).size(), root.Root());
    at += root.Root().size();
  }
  return text;
}

struct Refusal_Case {
  const char* name;
  std::function<void(const test::Tool_Root&, test::SqlSession& source, test::SqlSession& target)> prepare;
  std::vector<std::string> args;
  std::vector<std::string> env = {};
  int exit_code;
  std::string console;                 // the whole console; on a terminal, a part of it
  std::optional<std::string> run_log;  // the whole run log; none: not checked
  std::vector<std::string> account;    // parts in this order; empty: no account file at all
  std::vector<std::string> not_in_account = {};
  bool keep_file_permissions = false;  // the folder permissions hold for root as well
  bool on_terminal = false;            // standard output and error on a pseudo-terminal
  const char* interrupt_when = nullptr;  // on the terminal: Ctrl-C once this is shown
};

const Refusal_Case kCases[] = {
    // The log folder: nothing is written anywhere, not even a transfer file.
    {.name = "LogFolderMissing",
     .prepare = [](const test::Tool_Root& root, auto&, auto&) { fs::remove_all(root.Root() + "/Quorvalis_php/log"); },
     .args = {"WSRC", "WTGT"},
     .exit_code = 255,
     .console = "Protokollordner {root}/Quorvalis_php/log nicht beschreibbar (WendroRun#Log.txt: No such file or "
                "directory) - Lauf nicht gestartet\n",
     .run_log = "",
     .account = {}},
    {.name = "LogFolderReadOnly",
     .prepare = [](const test::Tool_Root& root, auto&, auto&) { Make_Read_Only(root.Root() + "/Quorvalis_php/log"); },
     .args = {"WSRC", "WTGT"},
     .exit_code = 255,
     .console = "Protokollordner {root}/Quorvalis_php/log nicht beschreibbar (WendroRun#Log.txt: Permission denied) - "
                "Lauf nicht gestartet\n",
     .run_log = "",
     .account = {},
     .keep_file_permissions = true},
    {.name = "NamesFileBlocked",
     .prepare =
         [](const test::Tool_Root& root, auto&, auto&) {
           fs::create_directories(root.Root() + "/Quorvalis_php/log/WendroRun#NichtUebernommen.txt");
         },
     .args = {"WSRC", "WTGT"},
     .exit_code = 255,
     .console = "Protokollordner {root}/Quorvalis_php/log nicht beschreibbar (WendroRun#NichtUebernommen.txt: Is a "
                "directory) - Lauf nicht gestartet\n",
     .run_log = "",
     .account = {}},
    // The credentials file: a source that needs no login still connects,
    // and the account says what the file gave.
    {.name = "CredentialsMissingSourceNeedsNoLogin",
     .prepare = [](const test::Tool_Root&, auto&, auto&) {},
     .args = {"WSRC", "WTGT"},
     .env = {kKeySetting},
     .exit_code = 0,
     .console = "",
     .run_log = kStartLine + kSampleNotices + kEndLine,
     .account = {"\nQuelle Zugangsdaten               : Zugangsdatei {root}/Files/Quorvalis.Ini nicht geöffnet: No such "
                 "file or directory\n",
                 "\nZiel Zugangsdaten                 : Zugangsdatei {root}/Files/Quorvalis.Ini nicht geöffnet: No such "
                 "file or directory\n",
                 kClean}},
    // After a failed connect the file's findings are the first cause the
    // account gives, the driver's message next; the run log has nothing
    // more to say, so the account does not send the reader there.
    {.name = "CredentialsMissingConnectFails",
     .prepare = [](const test::Tool_Root&, auto&, auto&) {},
     .args = {"NOSUCHDSN", "WTGT"},
     .env = {kKeySetting},
     .exit_code = 255,
     .console = kConnectFailed,
     .run_log = kStartLine + "Verbinden mit Quell-Datenbank fehlgeschlagen, Fehler: -1\n",
     .account = {"\nQuelle Verbindungsfehler          : " + kNoDsn, "\nnicht durchgeführt (Quelle nicht erreicht)\n",
                 "\nERGEBNIS: Lauf vorzeitig beendet, Status -1 - Verbindung zur Quelle fehlgeschlagen.\n"
                 "Ursache: Zugangsdatei {root}/Files/Quorvalis.Ini nicht geöffnet: No such file or directory\n"
                 "Ursache: " +
                     kNoDsn},
     .not_in_account = {"WendroRun#Log.txt", "Ziel nicht erreicht"}},
    // A comment line at the top shifts every pair: the first pair's number
    // reads as 0, so it is selected for every key.
    {.name = "CommentLineShiftsThePairs",
     .prepare = [](const test::Tool_Root& root, auto&, auto&) { Write_Credentials(root, "# Zugang\n" + Credentials()); },
     .args = {"WSRC", "NOSUCHDSN"},
     .env = {kKeySetting},
     .exit_code = 255,
     .console = kConnectFailed,
     .run_log = kStartLine + kSampleNotices + "Verbinden mit Ziel-Datenbank fehlgeschlagen, Fehler: -1\n",
     .account = {"\nERGEBNIS: Lauf vorzeitig beendet, Status -1 - Verbindung zum Ziel fehlgeschlagen.\n"
                 "Ursache: Zugangsdatei {root}/Files/Quorvalis.Ini: kein Satz LOGIN, gelesen Zeilen 1-2 mit Schlüssel "
                 "\"Benutzer\" und Nummer 0 (Zeile zu viel oder zu wenig?)\n"
                 "Ursache: Zugangsdatei {root}/Files/Quorvalis.Ini: kein Satz PASS, gelesen Zeilen 1-2 mit Schlüssel "
                 "\"Benutzer\" und Nummer 0 (Zeile zu viel oder zu wenig?)\n"
                 "Ursache: " +
                 kNoDsn}},
    {.name = "NoLoginRecords",
     .prepare =
         [](const test::Tool_Root& root, auto&, auto&) {
           Write_Credentials(root, Record("System", 3, "DB_SYSTEM", "SQLITE"));
         },
     .args = {"NOSUCHDSN", "WTGT"},
     .env = {kKeySetting},
     .exit_code = 255,
     .console = kConnectFailed,
     .run_log = kStartLine + "Verbinden mit Quell-Datenbank fehlgeschlagen, Fehler: -1\n",
     .account = {"\nUrsache: Zugangsdatei {root}/Files/Quorvalis.Ini: kein Satz LOGIN\n"
                 "Ursache: Zugangsdatei {root}/Files/Quorvalis.Ini: kein Satz PASS\n"
                 "Ursache: " +
                 kNoDsn}},
    // Without the cipher key every value reads as empty.
    {.name = "CipherKeyMissing",
     .prepare = [](const test::Tool_Root& root, auto&, auto&) { Write_Credentials(root, Credentials()); },
     .args = {"NOSUCHDSN", "WTGT"},
     .exit_code = 255,
     .console = "Einstellung WENDRO_CIPHER_KEY fehlt: Zugangsdaten werden nicht entschlüsselt\n" + kConnectFailed,
     .run_log = kStartLine + "Verbinden mit Quell-Datenbank fehlgeschlagen, Fehler: -1\n",
     .account = {"\nUrsache: Wert LOGIN in {root}/Files/Quorvalis.Ini nicht entschlüsselt: Einstellung "
                 "WENDRO_CIPHER_KEY fehlt\n"
                 "Ursache: Wert PASS in {root}/Files/Quorvalis.Ini nicht entschlüsselt: Einstellung WENDRO_CIPHER_KEY "
                 "fehlt\n"
                 "Ursache: Wert DB_SYSTEM in {root}/Files/Quorvalis.Ini nicht entschlüsselt: Einstellung "
                 "WENDRO_CIPHER_KEY fehlt\n"
                 "Ursache: " +
                 kNoDsn}},
    // A value that deciphers to control bytes is still sent, as the rules
    // send every value; the account says it cannot be a login.
    {.name = "ValueDeciphersToControlBytes",
     .prepare =
         [](const test::Tool_Root& root, auto&, auto&) {
           Write_Credentials(root, Record("Benutzer", 1, "LOGIN", "N2\x01#\x7f") + Record("Kennwort", 2, "PASS", "geheim"));
         },
     .args = {"WSRC", "NOSUCHDSN"},
     .env = {kKeySetting},
     .exit_code = 255,
     .console = kConnectFailed,
     .run_log = kStartLine + kSampleNotices + "Verbinden mit Ziel-Datenbank fehlgeschlagen, Fehler: -1\n",
     .account = {"\nQuelle Zugangsdaten               : Wert LOGIN in {root}/Files/Quorvalis.Ini entschlüsselt nicht zu "
                 "lesbarem Text: Schlüssel oder Datei prüfen\n",
                 "\nUrsache: Wert LOGIN in {root}/Files/Quorvalis.Ini entschlüsselt nicht zu lesbarem Text: Schlüssel "
                 "oder Datei prüfen\nUrsache: " +
                     kNoDsn}},
    // The working folder: the rules' console lines stay, the account names
    // each file with its path and reason, and blames neither the source nor
    // a file that was never there.
    {.name = "WorkingFolderReadOnly",
     .prepare = [](const test::Tool_Root& root, auto&, auto&) { Make_Read_Only(root.Work()); },
     .args = {"WSRC", "WTGT"},
     .env = {kKeySetting},
     .exit_code = 90,
     .console = "Erzeugen der Temporärdatei (Terminals) fehlgeschlagen\n"
                "Erzeugen der Temporärdatei (SaldoKopfsatz) fehlgeschlagen\n"
                "Erzeugen der Temporärdatei (TstTabKopfsatz) fehlgeschlagen\n"
                "Öffnen der Temporärdatei (Terminals) fehlgeschlagen\n"
                "Öffnen der Temporärdatei (Saldo Kopfsätze) fehlgeschlagen\n"
                "Öffnen der Temporärdatei (Tastatur Kopfsätze) fehlgeschlagen\n",
     .run_log = std::nullopt,
     .account = {"\nDevice.dat nicht erzeugt: {root}/run/work/Device.dat: Permission denied\n"
                 "SldKopf.dat nicht erzeugt: {root}/run/work/SldKopf.dat: Permission denied\n"
                 "TstKopf.dat nicht erzeugt: {root}/run/work/TstKopf.dat: Permission denied\n",
                 "\nMangel: Device.dat: 0 von "},
     .not_in_account = {"Zeilen gelesen", "vorhandene Datei nicht übernommen"},
     .keep_file_permissions = true},
    // Ctrl-C: the check was not made because the run was stopped, and the
    // console points to where the state is.
    {.name = "CtrlCGivesItsReason",
     .prepare =
         [](const test::Tool_Root&, test::SqlSession& source, auto&) {
           source.Exec(
               "INSERT INTO Zcs1140Trm (TrmNam, TrmMod) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM "
               "n WHERE i < 30000) SELECT 'LAST' || i, '3527-010' FROM n");
         },
     .args = {"WSRC", "WTGT"},
     .env = {kKeySetting},
     .exit_code = 130,
     .console = "ERGEBNIS: Lauf nicht beendet (Strg+C) - Stand beim Abbruch in WendroRun#Bilanz.txt und "
                "WendroRun#Log.txt.\r\nBilanz: {root}/Quorvalis_php/log/WendroRun#Bilanz.txt\r\n",
     .run_log = std::nullopt,
     .account = {"\nnicht durchgeführt (Lauf mit Strg+C abgebrochen)\n",
                 "\nERGEBNIS: Lauf nicht beendet (Strg+C) - Stand beim Abbruch oben und in WendroRun#Log.txt.\n"},
     .not_in_account = {"WENDRO_VERIFY"},
     .on_terminal = true,
     .interrupt_when = "Terminals exportieren"},
    // On an interactive console the cause follows the rules' line.
    {.name = "InteractiveConsoleShowsTheCause",
     .prepare = [](const test::Tool_Root&, auto&, auto&) {},
     .args = {"NOSUCHDSN", "WTGT"},
     .env = {kKeySetting},
     .exit_code = 255,
     .console = "Datenbankverbindung fehlgeschlagen, Fehler: -1\r\n"
                "Zugangsdatei {root}/Files/Quorvalis.Ini nicht geöffnet: No such file or directory\r\n" +
                kNoDsn,
     .run_log = kStartLine + "Verbinden mit Quell-Datenbank fehlgeschlagen, Fehler: -1\n",
     .account = {"\nERGEBNIS: Lauf vorzeitig beendet, Status -1 - Verbindung zur Quelle fehlgeschlagen.\n"},
     .on_terminal = true},
    // WENDRO_EXIT=ERGEBNIS: 0 only for the clean verdict; without it the
    // exit status stays the last import's.
    {.name = "ExitByVerdictClean",
     .prepare = [](const test::Tool_Root&, auto&, auto&) {},
     .args = {"WSRC", "WTGT"},
     .env = {kKeySetting, "WENDRO_EXIT=ERGEBNIS"},
     .exit_code = 0,
     .console = "",
     .run_log = kStartLine + kSampleNotices + kEndLine,
     .account = {"\nExit-Status                       :        0\n", kClean}},
    {.name = "ExitByVerdictNotComplete",
     .prepare = [](const test::Tool_Root&, auto&, test::SqlSession& target) { target.Exec("DROP TABLE Zcs112Tta"); },
     .args = {"WSRC", "WTGT"},
     .env = {kKeySetting, "WENDRO_EXIT=ERGEBNIS"},
     .exit_code = 2,
     .console = "",
     .run_log = std::nullopt,
     .account = {"\nLaufstatus                        :        0\nExit-Status                       :        2\n",
                 "\nERGEBNIS: NICHT vollständig ("}},
    {.name = "ExitUnsetNotComplete",
     .prepare = [](const test::Tool_Root&, auto&, test::SqlSession& target) { target.Exec("DROP TABLE Zcs112Tta"); },
     .args = {"WSRC", "WTGT"},
     .env = {kKeySetting},
     .exit_code = 0,
     .console = "",
     .run_log = std::nullopt,
     .account = {"\nExit-Status                       :        0\n", "\nERGEBNIS: NICHT vollständig ("}},
    {.name = "ExitSettingRefused",
     .prepare = [](const test::Tool_Root&, auto&, auto&) {},
     .args = {"WSRC", "WTGT"},
     .env = {kKeySetting, "WENDRO_EXIT=ergebnis"},
     .exit_code = 255,
     .console = "Ungültige Einstellung WENDRO_EXIT=\"ergebnis\": erlaubt ist ERGEBNIS\n",
     .run_log = "",
     .account = {}},
};

void PrintTo(const Refusal_Case& c, std::ostream* os) { *os << c.name; }

class Refusal : public testing::TestWithParam<Refusal_Case> {};

test::Tool_Result Run_On_Terminal(const test::Tool_Root& root, const Refusal_Case& c) {
  test::Tool_Result result;
  test::Terminal_Program tool;
  if (!tool.Start(WENDRO_EXE, c.args, root.Work(), c.env)) return result;
  if (c.interrupt_when != nullptr) {
    EXPECT_TRUE(tool.Wait_For(c.interrupt_when)) << tool.Shown();
    tool.Type("\x03");
  }
  result.exit_code = tool.Finish();
  result.console = tool.Shown();
  return result;
}

TEST_P(Refusal, SaysWhatStoppedItAndWhere) {
  const Refusal_Case& c = GetParam();
  if (c.keep_file_permissions) {
    std::string why;
    if (!test::File_Permissions_Enforceable(why)) GTEST_SKIP() << why << ": test skipped";
  }
  const test::Backend sqlite = test::All_Backends().front();
  test::Load_Sample_Installation(sqlite);
  test::Tool_Root root;
  {
    test::SqlSession source(sqlite.source_dsn);
    test::SqlSession target(sqlite.target_dsn);
    c.prepare(root, source, target);
  }
  test::Tool_Result result;
  if (c.on_terminal) {
    result = Run_On_Terminal(root, c);
  } else {
    test::Run_Options options;
    options.extra_env = c.env;
    options.keep_file_permissions = c.keep_file_permissions;
    const test::Bounded_Result run = test::Run_Wendro_Bounded(root, c.args, options);
    result.exit_code = run.exit_code;
    result.console = run.console;
  }
  EXPECT_EQ(result.exit_code, c.exit_code) << result.console;
  const std::string console = With_Root(c.console, root);
  if (c.on_terminal) {
    EXPECT_NE(result.console.find(console), std::string::npos) << result.console;
  } else {
    EXPECT_EQ(result.console, console);
  }
  if (c.run_log) {
    EXPECT_EQ(root.Run_Log(), *c.run_log);
  }
  const std::string account = test::Account(root);
  if (c.account.empty()) {
    EXPECT_FALSE(test::File_Exists(test::Account_Path(root))) << account;
    EXPECT_FALSE(fs::is_regular_file(root.Root() + "/Quorvalis_php/log/WendroRun#NichtUebernommen.txt"));
    EXPECT_FALSE(fs::is_regular_file(root.Work_File("Device.dat")));
    EXPECT_EQ(result.console.find("Bilanz:"), std::string::npos);
  }
  std::vector<std::string> expected;
  for (const std::string& part : c.account) expected.push_back(With_Root(part, root));
  test::Expect_In_Order(account, expected);
  for (const std::string& part : c.not_in_account) {
    EXPECT_EQ(account.find(part), std::string::npos) << part << "\n" << account;
  }
}

INSTANTIATE_TEST_SUITE_P(WholeRuns, Refusal, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Refusal_Case>& info) { return info.param.name; });

}  // namespace
}  // namespace wendro
