#include "support/sample_run.h"

#include <gtest/gtest.h>

#include "support/account_check.h"

namespace wendro::test {

std::string Dump_Target(const std::string& dsn) {
  SqlSession target(dsn);
  std::string dump;
  for (const char* query : kTargetDump) {
    dump += std::string("-- ") + query + "\n";
    for (const std::string& line : target.Query_Lines(query)) dump += line + "\n";
  }
  return dump;
}

void Drop_Keyboard_Head_Key(const std::string& target_dsn) {
  SqlSession target(target_dsn);
  target.Exec("DROP TABLE Zcs110Ttb");
  target.Exec(
      "CREATE TABLE Zcs110Ttb (TtbNam VARCHAR(10), TtbTxt VARCHAR(30), TtbKtx VARCHAR(10), TtbSta VARCHAR(5), "
      "TtbErf VARCHAR(50), TtbArt VARCHAR(2), TtbTas VARCHAR(1), TtbTtp VARCHAR(10), TtbOnm VARCHAR(10), "
      "TtbOtx VARCHAR(30), TtbLiz VARCHAR(5), TtbMnd VARCHAR(5))");
}

void Expect_Keyboard_Heads_Named_Without_Key(const Tool_Root& root) {
  const std::string log = root.Run_Log();
  EXPECT_NE(log.find("\nZieltabelle Zcs110Ttb ohne eindeutigen Schlüssel (TtbNam, TtbLiz, TtbMnd): ein zweiter Lauf "
                     "fügt jeden Tastaturtabellenkopf noch einmal ein.\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Zieltabelle "), log.rfind("Zieltabelle ")) << log;
  const std::string account = Account(root);
  EXPECT_NE(account.find("\nZIELSCHLÜSSEL FEHLEN\nZcs110Ttb    (TtbNam, TtbLiz, TtbMnd): ein zweiter Lauf fügt jeden "
                         "Tastaturtabellenkopf noch einmal ein\n\n"),
            std::string::npos)
      << account;
}

std::vector<std::string> Log_Lines(const std::string& log) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < log.size();) {
    const std::size_t end = log.find('\n', start);
    std::string line = log.substr(start, end - start);
    const std::size_t error = line.find(", ERROR: ");
    if (error != std::string::npos) {
      const std::size_t message = line.find(", ", error + 9);
      EXPECT_GT(line.size(), message + 2) << "no diagnostic message: " << line;
      line = line.substr(0, message) + ", <message>";
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

void Load_Sample_Installation(const Backend& backend) {
  Reset_Databases(backend);
  Apply_Schema(backend, "source");
  Apply_Schema(backend, "target");
  SqlSession source(backend.source_dsn);
  Apply_Sample(source, "source");
  SqlSession target(backend.target_dsn);
  Apply_Sample(target, "target");
}

void Sample_Run_Test::SetUp() {
  Installation_Test::SetUp();
  if (IsSkipped() || HasFatalFailure()) return;
  Apply_Samples();
}

void Sample_Run_Test::Apply_Samples() {
  SqlSession source(GetParam().source_dsn);
  Apply_Sample(source, "source");
  SqlSession target(GetParam().target_dsn);
  Apply_Sample(target, "target");
}

void Sample_Run_Test::Fresh_Installation() { Load_Sample_Installation(GetParam()); }

}  // namespace wendro::test
