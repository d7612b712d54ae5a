// The progress line: on an interactive console (a pseudo-terminal here) the
// run shows its phases on one line and ends with the account's verdict and
// where the account file is; through a pipe, or switched off, the console
// bytes stay what they were.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/account_check.h"
#include "support/terminal.h"
#include "support/test_env.h"

namespace wendro {
namespace {

// Runs the tool with its standard output and standard error on a
// pseudo-terminal; what the terminal showed.
test::Tool_Result Run_On_Terminal(const test::Tool_Root& root, const std::vector<std::string>& args,
                                  const std::vector<std::string>& extra_env = {}) {
  test::Tool_Result result;
  test::Terminal_Program tool;
  if (!tool.Start(WENDRO_EXE, args, root.Work(), extra_env)) return result;
  result.exit_code = tool.Finish();
  result.console = tool.Shown();
  return result;
}

// The lines as they stay on the screen: a CR returns to the line's start and
// what follows writes over it; blanks at a line's end do not show.
std::vector<std::string> Screen_Lines(const std::string& shown) {
  std::vector<std::string> lines(1);
  std::vector<std::string> cells;
  std::size_t column = 0;
  const auto finish_line = [&] {
    std::string line;
    for (const std::string& cell : cells) line += cell;
    lines.back() = line.substr(0, line.find_last_not_of(' ') + 1);
  };
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const char c = shown[i];
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      finish_line();
      lines.emplace_back();
      cells.clear();
      column = 0;
    } else {
      std::size_t length = 1;  // a UTF-8 character takes one cell
      while (i + length < shown.size() && (static_cast<unsigned char>(shown[i + length]) & 0xC0) == 0x80) ++length;
      if (column == cells.size()) cells.emplace_back();
      cells[column++] = shown.substr(i, length);
      i += length - 1;
    }
  }
  finish_line();
  return lines;
}

class Progress : public test::One_Terminal_Test {};

TEST_F(Progress, InteractiveConsoleShowsPhasesAndEndsWithTheVerdict) {
  test::Tool_Root root;
  const test::Tool_Result result = Run_On_Terminal(root, {sqlite_.source_dsn, sqlite_.target_dsn});
  EXPECT_EQ(result.exit_code, 0);
  const std::string& shown = result.console;
  for (const char* phase : {"\rTerminals exportieren: 0", "\rTerminals importieren: 0 / 1",
                            "\rZurücklesen und prüfen: 0 / 1"}) {
    EXPECT_NE(shown.find(phase), std::string::npos) << phase << "\n" << shown;
  }
  // The terminal turns the line ends into CR LF.
  const std::string ending = "\rERGEBNIS: Alles übernommen und geprüft.\r\nBilanz: " + root.Root() +
                             "/Quorvalis_php/log/WendroRun#Bilanz.txt\r\n";
  ASSERT_GE(shown.size(), ending.size()) << shown;
  EXPECT_EQ(shown.substr(shown.size() - ending.size()), ending) << shown;
  EXPECT_EQ(shown.find('\n'), shown.size() - ending.size() + ending.find('\n')) << "one line until the verdict";
}

// The account's path as the file system has it, whatever code page the
// installation names: a folder whose name holds characters that no 8-bit
// code page has together.
TEST_F(Progress, AccountPathShowsAsTheFileSystemHasIt) {
  const std::string root = test::Test_Dir() + "/Übergabe Łódź";
  for (const char* folder : {"/Files", "/Quorvalis_php/log", "/run/work"}) {
    std::filesystem::create_directories(root + folder);
  }
  for (const char* code_page : {"", "CP1252", "CP850", "UTF-8"}) {
    SCOPED_TRACE(code_page);
    test::Terminal_Program tool;
    ASSERT_TRUE(tool.Start(WENDRO_EXE, {sqlite_.source_dsn, sqlite_.target_dsn}, root + "/run/work",
                           {std::string("WENDRO_CODEPAGE=") + code_page}));
    EXPECT_EQ(tool.Finish(), 0);
    const std::string ending = "Bilanz: " + root + "/Quorvalis_php/log/WendroRun#Bilanz.txt\r\n";
    ASSERT_GE(tool.Shown().size(), ending.size()) << tool.Shown();
    EXPECT_EQ(tool.Shown().substr(tool.Shown().size() - ending.size()), ending) << tool.Shown();
  }
}

// A console message stands on a line of its own, not after the progress
// line's count, and the progress line comes back below it; after a failed
// target connect no phase is under way, and the last one's count is not
// drawn again.
TEST_F(Progress, ConsoleMessagesStartOnACleanLineAndTheLineComesBack) {
  struct Case {
    std::string target;
    bool transfer_file_blocked;
    const char* message;
    const char* phase_after;
  };
  for (const Case& c : {
           Case{"NO_SUCH_DSN", false, "Datenbankverbindung fehlgeschlagen, Fehler: -1", nullptr},
           Case{sqlite_.target_dsn, true, "Erzeugen der Temporärdatei (Terminals) fehlgeschlagen",
                "\rTerminals exportieren: 0"},
       }) {
    SCOPED_TRACE(c.message);
    test::Tool_Root root;
    // A folder where the transfer file would go.
    if (c.transfer_file_blocked) {
      ASSERT_EQ(mkdir(root.Work_File("Device.dat").c_str(), 0700), 0);
    }
    const test::Tool_Result result = Run_On_Terminal(root, {sqlite_.source_dsn, c.target});
    const std::vector<std::string> lines = Screen_Lines(result.console);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.message), lines.end()) << result.console;
    if (c.phase_after != nullptr) {
      EXPECT_NE(result.console.find(std::string(c.message) + "\r\n" + c.phase_after), std::string::npos)
          << result.console;
    } else {
      const std::size_t below = result.console.find(std::string(c.message) + "\r\n");
      ASSERT_NE(below, std::string::npos) << result.console;
      EXPECT_EQ(result.console.find("exportieren", below), std::string::npos) << result.console;
      EXPECT_NE(result.console.find("ERGEBNIS: ", below), std::string::npos) << result.console;
    }
  }
}

TEST_F(Progress, SwitchedOffOrRedirectedTheConsoleStaysSilent) {
  test::Tool_Root off;
  const test::Tool_Result terminal =
      Run_On_Terminal(off, {sqlite_.source_dsn, sqlite_.target_dsn}, {"WENDRO_PROGRESS=0"});
  EXPECT_EQ(terminal.exit_code, 0);
  EXPECT_EQ(terminal.console, "");
  test::Tool_Root piped;
  const test::Tool_Result pipe =
      test::Run_Wendro(piped, {sqlite_.source_dsn, sqlite_.target_dsn}, {"WENDRO_PROGRESS=1"});
  EXPECT_EQ(pipe.exit_code, 0);
  EXPECT_EQ(pipe.console, "");
  EXPECT_NE(test::Account(off).find("ERGEBNIS: Alles übernommen und geprüft."), std::string::npos);
  EXPECT_NE(test::Account(piped).find("ERGEBNIS: Alles übernommen und geprüft."), std::string::npos);
}

// Another session holds the SQLite target's write lock, which the driver
// waits for (its busy timeout is far longer than this run): the progress
// line says how long the first write has been waiting, and with
// WENDRO_TIMEOUT=3 the watch ends the run with -1, the account and the run
// log naming the timeout and the waiting operation.
TEST_F(Progress, ACallThatWaitsIsShownAndEndedByTheTimeout) {
  test::Tool_Root root;
  test::SqlSession holder(sqlite_.target_dsn);
  holder.Exec("BEGIN IMMEDIATE");
  const test::Tool_Result result =
      Run_On_Terminal(root, {sqlite_.source_dsn, sqlite_.target_dsn}, {"WENDRO_TIMEOUT=3"});
  holder.Exec("COMMIT");
  EXPECT_EQ(result.exit_code, 255) << result.console;
  EXPECT_NE(result.console.find(" - wartet seit 5 s auf den Server"), std::string::npos) << result.console;
  EXPECT_NE(result.console.find("\rERGEBNIS: Lauf nicht beendet (Zeitüberschreitung nach 3 s) - Stand beim Abbruch in "
                                "WendroRun#Bilanz.txt und WendroRun#Log.txt."),
            std::string::npos)
      << result.console;
  const std::string account = test::Account(root);
  EXPECT_NE(account.find("Zeitüberschreitung nach 3 s bei "), std::string::npos) << account;
  EXPECT_NE(account.find("ERGEBNIS: Lauf nicht beendet (Zeitüberschreitung nach 3 s)"), std::string::npos) << account;
  EXPECT_NE(root.Run_Log().find("Lauf beendet: Zeitüberschreitung nach 3 s bei "), std::string::npos)
      << root.Run_Log();
}

TEST_F(Progress, SettingOtherThanZeroOrOneIsRefused) {
  test::Tool_Root root;
  const test::Tool_Result result =
      test::Run_Wendro(root, {sqlite_.source_dsn, sqlite_.target_dsn}, {"WENDRO_PROGRESS=ja"});
  EXPECT_EQ(result.console, "Ungültige Einstellung WENDRO_PROGRESS=\"ja\": erlaubt sind 0 und 1\n");
  EXPECT_EQ(result.exit_code, 255);
  EXPECT_FALSE(test::File_Exists(root.Run_Log_Path()));
}

}  // namespace
}  // namespace wendro
