// The progress line: on an interactive console (a pseudo-terminal here) the
// run shows its phases on one line and ends with the account's verdict and
// where the account file is; through a pipe, or switched off, the console
// bytes stay what they were.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/account_check.h"
#include "support/test_env.h"

namespace wendro {
namespace {

// Runs the tool with its standard output and standard error on a
// pseudo-terminal; what the terminal showed.
test::Tool_Result Run_On_Terminal(const test::Tool_Root& root, const std::vector<std::string>& args,
                                  const std::vector<std::string>& extra_env = {}) {
  test::Tool_Result result;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return result;
  if (pid == 0) {
    if (chdir(root.Work().c_str()) != 0) _exit(126);
    for (const std::string& e : extra_env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv{const_cast<char*>(WENDRO_EXE)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(WENDRO_EXE, argv.data());
    _exit(127);
  }
  char buf[4096];
  ssize_t n;
  // The read ends with an error once the tool has closed the terminal.
  while ((n = read(master, buf, sizeof buf)) > 0) result.console.append(buf, static_cast<std::size_t>(n));
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

class Progress : public testing::Test {
 protected:
  void SetUp() override {
    test::Reset_Databases(sqlite_);
    test::Apply_Schema(sqlite_, "source");
    test::Apply_Schema(sqlite_, "target");
    test::SqlSession source(sqlite_.source_dsn);
    source.Exec("INSERT INTO Zcs1140Trm (TrmNam, TrmMod) VALUES ('T1', '3527-010')");
    source.Exec("INSERT INTO Zcs1140Com (ComNam, ComIpa) VALUES ('T1', '10.0.0.1')");
  }
  const test::Backend sqlite_ = test::All_Backends().front();
};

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

TEST_F(Progress, SettingOtherThanZeroOrOneIsRefused) {
  test::Tool_Root root;
  const test::Tool_Result result =
      test::Run_Wendro(root, {sqlite_.source_dsn, sqlite_.target_dsn}, {"WENDRO_PROGRESS=ja"});
  EXPECT_EQ(result.console, "Ungültige Einstellung WENDRO_PROGRESS: erlaubt sind 0 und 1\n");
  EXPECT_EQ(result.exit_code, 255);
  EXPECT_FALSE(test::File_Exists(root.Run_Log_Path()));
}

}  // namespace
}  // namespace wendro
