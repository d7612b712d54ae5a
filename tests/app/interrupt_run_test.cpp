// Ctrl-C while the run hangs in a statement: the first one waits for the
// statement to end, which here it does not (another session holds the
// SQLite target locked, and the driver waits for the lock far longer than
// the test); the second one ends the run at once, with the first one's exit
// status, its run-log line and the account of what was known then.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <string>

#include "support/account_check.h"
#include "support/test_env.h"
#include "support/tool_process.h"

namespace wendro {
namespace {

using namespace std::chrono_literals;

class Interrupt : public test::One_Terminal_Test {};

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(Interrupt, SecondSignalInAHangingStatementFinishesTheFilesWithTheSameStatus) {
  struct Case {
    const char* name;
    int first;
    int second;
  };
  for (const Case& c : {Case{"Ctrl-C twice", SIGINT, SIGINT}, Case{"SIGTERM twice", SIGTERM, SIGTERM},
                        Case{"SIGTERM, then Ctrl-C", SIGTERM, SIGINT}}) {
    SCOPED_TRACE(c.name);
    test::SqlSession lock(sqlite_.target_dsn);
    ASSERT_TRUE(lock.Exec("BEGIN EXCLUSIVE"));
    test::Tool_Root root;
    test::Background_Program tool;
    ASSERT_TRUE(tool.Start(WENDRO_EXE, {sqlite_.source_dsn, sqlite_.target_dsn}, root.Work()));
    // The export is done in a moment; then the run waits for the target.
    ASSERT_TRUE(test::Poll_Until([&] { return test::File_Exists(root.Work_File("Device.dat")); }, 20s));
    test::Sleep_For(1000ms);
    tool.Signal(c.first);
    ASSERT_FALSE(test::Poll_Until([&] { return !tool.Running(); }, 1500ms))
        << "the run did not hang in a statement:\n" << tool.Console();
    tool.Signal(c.second);
    ASSERT_TRUE(tool.Wait_For(10s)) << "the second signal did not end the run";
    EXPECT_EQ(tool.Exit_Code(), 130) << tool.Console();

    const std::string account = test::Account(root);
    EXPECT_NE(account.find("\nLauf abgebrochen                  : mit Strg+C, Stand beim Abbruch\n"),
              std::string::npos)
        << account;
    EXPECT_NE(account.find("\nERGEBNIS: Lauf nicht beendet (Strg+C)"), std::string::npos) << account;
    EXPECT_NE(account.find("\nEXPORT"), std::string::npos) << "the export's figures are known:\n" << account;
    EXPECT_EQ(Occurrences(root.Run_Log(), "\nLauf mit Strg+C abgebrochen.\n"), 1u) << root.Run_Log();
  }
}

}  // namespace
}  // namespace wendro
