// The tool as a whole: command line, console bytes, run log, exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_env.h"

namespace wendro {
namespace {

// The umlaut takes two bytes in UTF-8, so its line is one byte longer than its neighbours though
// equally wide on screen. The console is compared with this text byte for byte, including the
// leading and trailing newlines.
const std::string kBanner =
    "\n"
    "******************************************************\n"
    "** Hersteller  : Wendro-Entwicklerteam              **\n"
    "** Projekt     : ZELVARIONCENTER                    **\n"
    "** Tool        : WendroShift                        **\n"
    "** Beschreibung: Übernahme Terminals in ZC neu      **\n"
    "**                                                  **\n"
    "******************************************************\n"
    "\n";
const std::string kUsage =
    "Befehlsformat: \n"
    "Wendro.exe  <Odbc-Quelle>  <Odbc-Ziel>  [/D] \n"
    "/D        : DebugFlag, optional, Ausgabe von Meldungen im DOS-Fenster\n"
    "\n";
const std::string kStartLine = "\n>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>Import gestartet:\n";
const std::string kEndLine = "\n<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<Import beendet:\n";
const std::string kConnectFailed = "Datenbankverbindung fehlgeschlagen, Fehler: -1\n";

TEST(CommandLine, TooFewArgumentsPrintBannerAndUsage) {
  // No argument and one argument: both fall short of the two data source names the usage text asks
  // for.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"WSRC"}}) {
    test::Tool_Root root;
    const test::Tool_Result result = test::Run_Wendro(root, args);
    EXPECT_EQ(result.console, kBanner + kUsage + "Parameterfehler");
    EXPECT_EQ(result.exit_code, 255);
    // The arguments are checked before the run log is written, whereas a failed connect leaves the
    // start line behind.
    EXPECT_FALSE(test::File_Exists(root.Run_Log_Path()));
  }
}

TEST(CommandLine, BannerLinesAreFiftyFourCharactersWide) {
  // Index 0 is the banner's leading newline, so the first starred row begins at 1. Seven passes
  // cover the two starred rows and the five between them, and stop before the closing empty line.
  std::size_t start = 1;
  for (int line = 0; line < 7; ++line) {
    const std::size_t end = kBanner.find('\n', start);
    const std::string text = kBanner.substr(start, end - start);
    std::size_t characters = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: Ü is C3 9C, where C3
    // adds one and 9C adds none.
    for (unsigned char c : text) characters += (c & 0xC0) != 0x80;  // UTF-8 characters
    EXPECT_EQ(characters, 54u) << text;
    start = end + 1;
  }
}

// The debug flag's only effect: the driver's message on a failed connect.
TEST(CommandLine, DebugFlagInAnyCaseShowsTheConnectError) {
  struct Case {
    std::vector<std::string> args;
    bool debug;
  };
  // The flag is exactly /D or /d as the third argument; a fourth is ignored, while -D and /Dx
  // leave it off without a parameter error.
  const Case cases[] = {
      {{"NOSUCHDSN", "WTGT"}, false},
      {{"NOSUCHDSN", "WTGT", "/d"}, true},
      {{"NOSUCHDSN", "WTGT", "/D", "extra"}, true},
      {{"NOSUCHDSN", "WTGT", "-D"}, false},
      {{"NOSUCHDSN", "WTGT", "/Dx"}, false},
  };
  for (const Case& c : cases) {
    test::Tool_Root root;
    const test::Tool_Result result = test::Run_Wendro(root, c.args);
    const std::string debug_prefix = "Connect Error: SQLCode: 0 sqlState: IM002 Msg: ";
    if (c.debug) {
      // rfind with position 0 can match at the start alone. The driver's own wording follows the
      // prefix, so just the two ends of the output are checked.
      EXPECT_EQ(result.console.rfind(debug_prefix, 0), 0u) << result.console;
      EXPECT_EQ(result.console.substr(result.console.size() - kConnectFailed.size()), kConnectFailed);
    } else {
      EXPECT_EQ(result.console, kConnectFailed);
    }
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_EQ(root.Run_Log(), kStartLine + "Verbinden mit Quell-Datenbank fehlgeschlagen, Fehler: -1\n");
  }
}

using WholeRun = test::Installation_Test;

TEST_P(WholeRun, UnreachableTargetEndsWithTheTargetLine) {
  test::Tool_Root root;
  // The source is real here, so the run gets past the first connect. The console text equals that
  // of a failed source; the log line tells the sides apart.
  const test::Tool_Result result = test::Run_Wendro(root, {GetParam().source_dsn, "NOSUCHDSN"});
  EXPECT_EQ(result.console, kConnectFailed);
  EXPECT_EQ(result.exit_code, 255);
  EXPECT_EQ(root.Run_Log(), kStartLine + "Verbinden mit Ziel-Datenbank fehlgeschlagen, Fehler: -1\n");
}

// Without its log folder a run would leave its failures unnamed anywhere: it
// stops before any connect and writes nothing.
TEST_P(WholeRun, MissingLogFolderStopsTheRunBeforeAnyConnect) {
  test::Tool_Root root;
  std::filesystem::remove_all(root.Root() + "/Quorvalis_php");
  // Both names are real data sources, so the missing folder is the reason the run stops.
  const test::Tool_Result result = test::Run_Wendro(root, {GetParam().source_dsn, GetParam().target_dsn});
  EXPECT_EQ(result.exit_code, 255) << result.console;
  EXPECT_EQ(result.console, "Protokollordner " + root.Root() +
                                "/Quorvalis_php/log nicht beschreibbar (WendroRun#Log.txt: No such file or directory) "
                                "- Lauf nicht gestartet\n");
  EXPECT_FALSE(test::File_Exists(root.Work_File("Device.dat")));
  EXPECT_FALSE(test::File_Exists(root.Root() + "/Quorvalis_php"));
}

INSTANTIATE_TEST_SUITE_P(Drivers, WholeRun, testing::ValuesIn(test::All_Backends()), test::Backend_Name);

}  // namespace
}  // namespace wendro
