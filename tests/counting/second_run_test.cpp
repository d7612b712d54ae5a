// What became of each record a run writes, as the run's account counts it:
// a second run's refused inserts already there or named with the columns
// that differ, the target tables without the key a second run relies on,
// and every tenant's copy of a record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/account_check.h"
#include "support/sample_run.h"
#include "support/test_env.h"

namespace wendro {
namespace {

using test::Dump_Target;
using test::kTargetDump;
using test::Log_Lines;

using SecondRun = test::Sample_Run_Test;

// A second run finds every row of the first: terminals and readers are
// updated in place, and every balance and keyboard row is refused on its key
// and found as this run would write it, so it counts as already there and
// is named nowhere; nothing is doubled and the account is clean.
TEST_P(SecondRun, SecondRunDoublesNothingAndNamesNothing) {
  test::Tool_Root first;
  ASSERT_EQ(test::Run_Wendro(first, {GetParam().source_dsn, GetParam().target_dsn}).exit_code, 0);
  const std::string after_first = Dump_Target(GetParam().target_dsn);
  test::Tool_Root second;
  const test::Tool_Result result = test::Run_Wendro(second, {GetParam().source_dsn, GetParam().target_dsn});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(Dump_Target(GetParam().target_dsn), after_first);
  // The repeated inserts are refused and logged as the rules say; no record
  // is named as not taken.
  const std::string log = second.Run_Log();
  EXPECT_NE(log.find("     SQL_Insert_Zcs119Msd, ERROR: "), std::string::npos) << log;
  EXPECT_NE(log.find("     SQL_Insert_Zcs112Tta, ERROR: "), std::string::npos) << log;
  EXPECT_EQ(log.find("SQL_Insert_Trm"), std::string::npos) << log;
  EXPECT_EQ(log.find("SQL_Insert_Rdr"), std::string::npos) << log;
  test::Expect_Second_Run_Found_Everything(second);
  const std::string account = test::Account(second);
  EXPECT_NE(account.find("\nNicht übernommene Sätze           : WendroRun#NichtUebernommen.txt (0 Sätze)\n"),
            std::string::npos)
      << account;
  EXPECT_EQ(test::Read_File(second.Root() + "/Quorvalis_php/log/WendroRun#NichtUebernommen.txt"),
            "Tabelle\tMandant\tSchlüssel 1\tSchlüssel 2\tSchlüssel 3\tGrund\n");
}

// A row changed in the target after the first run: the second run's insert
// is refused on the key, the row there is not what it would write, so the
// record is named, and the account and the not-taken file say which column
// differs. Its other tenant's copy is already there.
TEST_P(SecondRun, SecondRunNamesARowThatDiffers) {
  test::Tool_Root first;
  ASSERT_EQ(test::Run_Wendro(first, {GetParam().source_dsn, GetParam().target_dsn}).exit_code, 0);
  test::SqlSession(GetParam().target_dsn)
      .Exec("UPDATE Zcs119Msd SET MsdAnz = '99' WHERE MsdSal = 'SALDO2' AND MsdLfd = '2' AND MsdMnd = '2'");
  test::Tool_Root second;
  ASSERT_EQ(test::Run_Wendro(second, {GetParam().source_dsn, GetParam().target_dsn}).exit_code, 0);
  std::vector<std::string> named;
  for (const std::string& line : Log_Lines(second.Run_Log())) {
    if (line.find("nicht übernommen.") != std::string::npos) named.push_back(line);
  }
  EXPECT_EQ(named, std::vector<std::string>{"Saldotab. SALDO2 Pos. 2 Mandant 02000/2 : nicht übernommen."});
  const std::string account = test::Account(second);
  EXPECT_NE(account.find("\nIM ZIEL SCHON VORHANDEN, MIT ANDEREN WERTEN\nSätze                             :        1\n"),
            std::string::npos)
      << account;
  EXPECT_NE(account.find("\nZcs119Msd    02000/2     SALDO2 2                                 MsdAnz  1"),
            std::string::npos)
      << account;
  EXPECT_EQ(test::Account_Row(second, "IMPORT", "Zcs119Msd", "02000/2"),
            (std::vector<std::string>{"Zcs119Msd", "02000/2", "3", "0", "0", "0", "2", "1"}));
  const std::string names = test::Read_File(second.Root() + "/Quorvalis_php/log/WendroRun#NichtUebernommen.txt");
  EXPECT_NE(names.find("\nZcs119Msd\t02000/2\tSALDO2\t2\t\tabweichend vorhanden: MsdAnz\n"), std::string::npos)
      << names;
}

// A target whose keyboard heads have no unique key takes every head of a
// second run once more: the run says so before it writes anything.
TEST_P(SecondRun, TargetWithoutAKeyIsNamed) {
  test::Drop_Keyboard_Head_Key(GetParam().target_dsn);
  test::Tool_Root root;
  ASSERT_EQ(test::Run_Wendro(root, {GetParam().source_dsn, GetParam().target_dsn}).exit_code, 0);
  test::Expect_Keyboard_Heads_Named_Without_Key(root);
}

// A terminal table without its key: a second run finds each terminal by its
// grid place and updates it, as the warning says, instead of adding rows.
TEST_P(SecondRun, TerminalTableWithoutAKeyTakesASecondRunAsUpdates) {
  {
    test::SqlSession target(GetParam().target_dsn);
    std::string create = test::Schema_Statements(target.Server(), "target", "Zcs1140Trm");
    create.replace(create.find(" NOT NULL PRIMARY KEY"), std::strlen(" NOT NULL PRIMARY KEY"), "");
    target.Exec("DROP TABLE Zcs1140Trm");
    target.Exec_Script(create);
  }
  const auto terminals = [&] {
    return test::SqlSession(GetParam().target_dsn).Query_Lines("SELECT COUNT(*), COUNT(TrmSei) FROM Zcs1140Trm");
  };
  test::Tool_Root first;
  ASSERT_EQ(test::Run_Wendro(first, {GetParam().source_dsn, GetParam().target_dsn}).exit_code, 0);
  const std::vector<std::string> after_first = terminals();
  test::Tool_Root second;
  ASSERT_EQ(test::Run_Wendro(second, {GetParam().source_dsn, GetParam().target_dsn}).exit_code, 0);
  EXPECT_EQ(terminals(), after_first);
  const std::string line =
      "Zieltabelle Zcs1140Trm ohne eindeutigen Schlüssel (TrmNam): ein zweiter Lauf ändert an jedem Terminal mit "
      "Rasterplatz nur TrmTas und TrmSal und fügt jedes Terminal ohne Rasterplatz noch einmal ein.";
  EXPECT_NE(second.Run_Log().find("\n" + line + "\n"), std::string::npos) << second.Run_Log();
}

// With the grid full, terminals stand without a place. One taken only from
// Zcs114Tsm then finds no place on every later run and is inserted again:
// the row there is what it would write, so it is already there, not named.
TEST_P(SecondRun, TerminalsWithoutAPlaceAreAlreadyThereOnASecondRun) {
  {
    test::SqlSession target(GetParam().target_dsn);
    for (int page = 1; page <= 10; ++page) {
      for (int column = 0; column <= 5; ++column) {
        for (int row = 0; row <= 9; ++row) {
          const std::string page_number = std::to_string(page);  // not "P" + a temporary: gcc 12 warns falsely
          const std::string name = "P" + page_number + "_" + std::to_string(column) + "_" + std::to_string(row);
          target.Exec("INSERT INTO Zcs1140Trm (TrmNam, TrmSei, TrmSpa, TrmZei) VALUES ('" + name + "', " +
                      std::to_string(page) + ", " + std::to_string(column) + ", " + std::to_string(row) + ")");
        }
      }
    }
  }
  test::Tool_Root first;
  ASSERT_EQ(test::Run_Wendro(first, {GetParam().source_dsn, GetParam().target_dsn}).exit_code, 0);
  test::Tool_Root second;
  ASSERT_EQ(test::Run_Wendro(second, {GetParam().source_dsn, GetParam().target_dsn}).exit_code, 0);
  const std::string log = second.Run_Log();
  EXPECT_NE(log.find("     SQL_Insert_Trm, ERROR: "), std::string::npos) << log;
  EXPECT_EQ(log.find("\nTerminal "), std::string::npos) << log;
  // The two terminals of the first pass are updated in full, the three of
  // the second pass already there.
  EXPECT_EQ(test::Account_Row(second, "IMPORT", "Zcs1140Trm"),
            (std::vector<std::string>{"Zcs1140Trm", "-", "5", "0", "0", "2", "3", "0"}))
      << test::Account(second);
}

// Without the found-rows option the MariaDB driver counts an update that
// matched its row but left it as it was as having changed nothing: a second
// run names every terminal and reader that is already up to date (the
// README's data source sets the option).
using SecondRunWithoutFoundRows = test::Sample_Run_Test;
TEST_P(SecondRunWithoutFoundRows, SecondRunNamesWhatIsAlreadyUpToDate) {
  test::Tool_Root first;
  ASSERT_EQ(test::Run_Wendro(first, {GetParam().source_dsn, GetParam().target_dsn}).exit_code, 0);
  EXPECT_EQ(Dump_Target(GetParam().target_dsn), test::Read_File(test::Fixture_Path("full_run/target_rows.txt")));
  const auto terminals_and_readers = [] {
    test::SqlSession target(GetParam().target_dsn);
    std::vector<std::string> rows = target.Query_Lines(kTargetDump[0]);
    for (const std::string& row : target.Query_Lines(kTargetDump[1])) rows.push_back(row);
    return rows;
  };
  const std::vector<std::string> arrived = terminals_and_readers();
  test::Tool_Root second;
  ASSERT_EQ(test::Run_Wendro(second, {GetParam().source_dsn, GetParam().target_dsn}).exit_code, 0);
  std::vector<std::string> named;
  for (const std::string& line : Log_Lines(second.Run_Log())) {
    if (line.rfind("Terminal ", 0) == 0 || line.rfind("Leser ", 0) == 0) named.push_back(line);
  }
  EXPECT_EQ(named, (std::vector<std::string>{
                       "Terminal HALLE1 : nicht übernommen.", "Leser HALLE1/1 : nicht übernommen.",
                       "Leser HALLE1/2 : nicht übernommen.", "Terminal TOR2 : nicht übernommen.",
                       "Leser TOR2/1 : nicht übernommen.", "Leser LAGER3/1 : nicht übernommen.",
                       "Leser LAGER3/9 : nicht übernommen.", "Terminal AUSGABE : nicht übernommen.",
                       "Terminal INFO : nicht übernommen.", "Terminal KANTINE : nicht übernommen.",
                       "Leser KANTINE/1 : nicht übernommen."}));
  // They are there, as the first run left them.
  EXPECT_EQ(terminals_and_readers(), arrived);
  test::Expect_Account_Reconciles(second);
}


using TenantCopies = test::Sample_Run_Test;

// A target without tenants takes no balance or keyboard table, and the run
// log names none of them: the account counts every one as not taken.
TEST_P(TenantCopies, TargetWithoutTenantsCountsEveryCopyNotTaken) {
  test::SqlSession(GetParam().target_dsn).Exec("DELETE FROM ZCS112MND");
  test::Tool_Root root;
  ASSERT_EQ(test::Run_Wendro(root, {GetParam().source_dsn, GetParam().target_dsn}).exit_code, 0);
  test::Expect_Account_Reconciles(root);
  EXPECT_EQ(test::Account_Row(root, "IMPORT", "Zcs112Tta"),
            (std::vector<std::string>{"Zcs112Tta", "-", "5", "0", "0", "0", "0", "5"}));
  EXPECT_NE(test::Account(root).find("\nZcs112Tta    kein Mandant im Ziel, nicht übernommen: 5\n"), std::string::npos);
  // 1 + 3 + 3 + 5 lines without a tenant, each table's on a line of its own.
  const std::string account = test::Account(root);
  EXPECT_NE(account.find("\nERGEBNIS: NICHT vollständig (4 Mängel)\n"
                         "Mangel: Zcs119Mst: 1 Satz nicht übernommen\n"
                         "Mangel: Zcs119Msd: 3 Sätze nicht übernommen\n"
                         "Mangel: Zcs110Ttb: 3 Sätze nicht übernommen\n"
                         "Mangel: Zcs112Tta: 5 Sätze nicht übernommen\n"),
            std::string::npos)
      << account;
  // Keys of one, two and three columns, every line with the header's
  // columns: opened as a table, the reason stands in its own column.
  const std::string names = test::Read_File(root.Root() + "/Quorvalis_php/log/WendroRun#NichtUebernommen.txt");
  std::vector<std::vector<std::string>> rows;
  for (std::size_t at = 0; at < names.size();) {
    const std::size_t end = names.find('\n', at);
    const std::string line = names.substr(at, end - at);
    std::vector<std::string> fields(1);
    for (char c : line) {
      if (c == '\t') {
        fields.emplace_back();
      } else {
        fields.back().push_back(c);
      }
    }
    rows.push_back(fields);
    at = end == std::string::npos ? names.size() : end + 1;
  }
  ASSERT_EQ(rows.size(), 1u + 1 + 3 + 3 + 5) << names;
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Tabelle", "Mandant", "Schlüssel 1", "Schlüssel 2", "Schlüssel 3",
                                               "Grund"}));
  std::vector<std::size_t> key_columns;
  for (const std::vector<std::string>& row : rows) {
    ASSERT_EQ(row.size(), rows[0].size()) << names;
    if (&row == &rows[0]) continue;
    EXPECT_EQ(row[5], "kein Mandant im Ziel") << names;
    key_columns.push_back(
        std::count_if(row.begin() + 2, row.begin() + 5, [](const std::string& f) { return !f.empty(); }));
  }
  EXPECT_EQ(*std::min_element(key_columns.begin(), key_columns.end()), 1u) << names;
  EXPECT_EQ(*std::max_element(key_columns.begin(), key_columns.end()), 3u) << names;
}


INSTANTIATE_TEST_SUITE_P(Drivers, SecondRun, testing::ValuesIn(test::Whole_Run_Backends()), test::Backend_Name);
INSTANTIATE_TEST_SUITE_P(Drivers, SecondRunWithoutFoundRows,
                         testing::Values(test::Backend{"MariaDBWithoutFoundRows", "WMYSRC", "WMYTGTNOFOUND", false, true}),
                         test::Backend_Name);
INSTANTIATE_TEST_SUITE_P(Drivers, TenantCopies, testing::ValuesIn(test::Whole_Run_Backends()), test::Backend_Name);

}  // namespace
}  // namespace wendro
