/*
 * Prepares databases with sample data for runs of the tool and checks what a run leaves behind.
 * Loading goes from reset to schema to sample rows, for the source and the target; the checks then
 * read the target tables, the run log and the account file.
 */
#include "support/sample_run.h"

#include <gtest/gtest.h>

#include <utility>

#include "support/account_check.h"

namespace wendro::test {

// Each query stands above its rows, so a difference between two dumps shows which query it belongs
// to, and a query without rows still leaves its line.
std::string Dump_Target(const std::string& dsn) {
  SqlSession target(dsn);
  std::string dump;
  for (const char* query : kTargetDump) {
    dump += std::string("-- ") + query + "\n";
    for (const std::string& line : target.Query_Lines(query)) dump += line + "\n";
  }
  return dump;
}

// The new table has the columns but no key, and the old rows are gone with the old table. Call it
// before the run that is to meet the missing key.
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
  // First and last match are at the same place only when there is one, so no other target table is
  // named in the log.
  EXPECT_EQ(log.find("Zieltabelle "), log.rfind("Zieltabelle ")) << log;
  const std::string account = Account(root);
  // The text runs from the title to the closing empty line, so it matches only when this table is
  // the sole entry of the section.
  EXPECT_NE(account.find("\nZIELSCHLÜSSEL FEHLEN\nZcs110Ttb    (TtbNam, TtbLiz, TtbMnd): ein zweiter Lauf fügt jeden "
                         "Tastaturtabellenkopf noch einmal ein\n\n"),
            std::string::npos)
      << account;
}

void Expect_Second_Run_Found_Everything(const Tool_Root& second) {
  EXPECT_EQ(second.Run_Log().find("nicht übernommen."), std::string::npos) << second.Run_Log();
  Expect_Account_Reconciles(second);
  const std::string account = Account(second);
  EXPECT_NE(account.find("\nERGEBNIS: Alles übernommen und geprüft.\n"), std::string::npos) << account;
  // Inserted, updated, already there, not taken, per table and tenant: the
  // rows refused on their keys are compared with what the run would write.
  const std::pair<const char*, std::vector<std::string>> expected[] = {
      {"Zcs1140Trm", {"0", "5", "0", "0"}}, {"Zcs401Zls", {"0", "6", "0", "0"}},
      {"Zcs119Mst", {"0", "0", "1", "0"}},  {"Zcs119Msd", {"0", "0", "3", "0"}},
      {"Zcs110Ttb", {"0", "0", "3", "0"}},  {"Zcs112Tta", {"0", "0", "5", "0"}}};
  for (const auto& [table, counts] : expected) {
    const std::vector<std::string> row = Account_Row(second, "IMPORT", table);
    ASSERT_EQ(row.size(), 8u) << table;
    // The first four words of a row are table, tenant, lines read and lines skipped; the four
    // compared here follow them. For Zcs1140Trm they are 0 inserted, 5 updated, 0 already there
    // and 0 not taken.
    EXPECT_EQ(std::vector<std::string>(row.begin() + 4, row.end()), counts) << table << "\n" << account;
  }
}

std::vector<std::string> Log_Lines(const std::string& log) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < log.size();) {
    const std::size_t end = log.find('\n', start);
    std::string line = log.substr(start, end - start);
    const std::size_t error = line.find(", ERROR: ");
    if (error != std::string::npos) {
      // The 9 is the length of ", ERROR: ", so the search starts at the error code and stops at
      // the comma after it. "x, ERROR: 42, text" becomes "x, ERROR: 42, <message>": the code is
      // still compared, the driver's wording is not.
      const std::size_t message = line.find(", ", error + 9);
      EXPECT_GT(line.size(), message + 2) << "no diagnostic message: " << line;
      line = line.substr(0, message) + ", <message>";
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The order matters: the sample rows need the tables that Apply_Schema makes, and these go into
// databases that were reset first.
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
  // A skip or a fatal failure in the base SetUp only returns from that function, so it has to be
  // asked for here before the databases are touched.
  if (IsSkipped() || HasFatalFailure()) return;
  Apply_Samples();
}

// Unlike Load_Sample_Installation this neither resets nor applies a schema: the tables must be
// there already.
void Sample_Run_Test::Apply_Samples() {
  SqlSession source(GetParam().source_dsn);
  Apply_Sample(source, "source");
  SqlSession target(GetParam().target_dsn);
  Apply_Sample(target, "target");
}

void Sample_Run_Test::Fresh_Installation() { Load_Sample_Installation(GetParam()); }

}  // namespace wendro::test
