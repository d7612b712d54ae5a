#include "terminals/terminal_import.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <algorithm>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/record.h"
#include "log/account.h"
#include "log/account_file.h"
#include "support/test_env.h"
#include "terminals/grid.h"
#include "terminals/terminal_records.h"
#include "terminals/terminals.h"
#include "transfer/transfer.h"

namespace wendro::terminals {
namespace {

using test::Backend;

// Target columns of a terminal, in the order of the line fields, then the
// grid position and the tenant.
constexpr const char* kTerminalColumns =
    "TrmNam, TrmTas, TrmSal, TrmUpl, TrmDnl, TrmSpr, TrmDtm, TrmApp, TrmLog, TrmPra, TrmSyn, TrmTon, TrmDau, "
    "TrmLst, TrmHst, TrmAlf, TrmSto, TrmTxt, TrmKtx, TrmSta, TrmErf, TrmInt, TrmMod, TrmFnk, TrmDis, TrmTwc, "
    "TrmTwp, TrmTwa, TrmTwl, TrmIpa, TrmIps, TrmIpg, TrmIph, TrmIpt, TrmIpe, TrmIsr, TrmIsl, TrmIst, TrmIsm, "
    "TrmSei, TrmSpa, TrmZei, TrmLiz, TrmMnd";
// The order is that of kReaderLineFields, then the position and ZlsPro. Reader_Row builds its text
// in the same order, so the two must change together.
constexpr const char* kReaderColumns =
    "ZlsTrm, ZlsLes, ZlsZko, ZlsAus, ZlsTfr, ZlsTvr, ZlsEin, ZlsAdr, ZlsTxt, ZlsKtx, ZlsSta, ZlsErf, ZlsSei, ZlsSpa, "
    "ZlsZei, ZlsPro";

// Fields that the second pass of the export leaves empty.
constexpr int kEmptyInSecondPass[] = {TrmDtm, TrmApp, TrmLog, TrmPra, TrmSyn, TrmTon, TrmDau, TrmLst,
                                      TrmHst, TrmAlf, TrmSto, TrmInt, TrmFnk, TrmDis, ComTwx, ComPor,
                                      ComSch, ComSto, ComIpa, ComSub, ComGat, ComShs, ComTmp, ComEvp,
                                      ComNum, ComLer, ComDwl, ComGid};

// A value of its own for every field, fitting the field: the field's name,
// or its three-letter tag where the name is too long.
void Fill_Samples(db::Record& record, std::span<const int> fields) {
  // One character of the width is kept back from the text. A six-letter name such as TrmUpl
  // becomes "Upl" when only 4 characters fit, and "Up" when only 2 do.
  for (int field : fields) {
    const char* name = record.Field(field).name;
    const std::size_t room = static_cast<std::size_t>(record.Width(field) - 1);
    record.Set(field, std::strlen(name) <= room ? std::string(name) : std::string(name + 3).substr(0, room));
  }
}

db::Record Terminal(const std::string& name, std::initializer_list<std::pair<int, std::string>> values = {}) {
  db::Record terminal(kTerminalFields);
  Fill_Samples(terminal, kTerminalLineFields);
  terminal.Set(TrmNam, name);
  terminal.Set(TrmErf, transfer::kOriginMarker);
  for (const auto& [field, value] : values) terminal.Set(field, value);
  return terminal;
}

// The fields are emptied after the values are set, so a value given for one of the
// kEmptyInSecondPass fields is lost. The marker comes last and cannot be overridden through
// values.
db::Record Second_Pass_Terminal(const std::string& name,
                                std::initializer_list<std::pair<int, std::string>> values = {}) {
  db::Record terminal = Terminal(name, values);
  for (int field : kEmptyInSecondPass) terminal.Set(field, "");
  terminal.Set(TrmErf, kSecondPassOriginMarker);
  return terminal;
}

db::Record Reader(const std::string& terminal, const std::string& number,
                  std::initializer_list<std::pair<int, std::string>> values = {}) {
  db::Record reader(kReaderFields);
  Fill_Samples(reader, kReaderLineFields);
  reader.Set(ZlsTrm, terminal);
  reader.Set(ZlsLes, number);
  reader.Set(ZlsErf, transfer::kOriginMarker);
  for (const auto& [field, value] : values) reader.Set(field, value);
  return reader;
}

// Empty text in a line is expected to arrive as NULL, not as an empty string.
std::string Or_Null(std::string_view text) { return text.empty() ? "NULL" : std::string(text); }

// The target row that a terminal record should become.
std::string Terminal_Row(const db::Record& terminal, const std::string& position, const std::string& tenant) {
  // Each line field is followed by a bar, then come position and tenant, so a row ends like
  // "|1|0|0|02000|7". That matches kTerminalColumns, where the position and tenant columns stand
  // last.
  std::string row;
  for (int field : kTerminalLineFields) row += Or_Null(terminal.View(field)) + "|";
  return row + position + "|" + tenant;
}

std::string Reader_Row(const db::Record& reader, const std::string& position) {
  std::string row;
  for (int field : kReaderLineFields) row += Or_Null(reader.View(field)) + "|";
  // Imported readers carry 3 in ZlsPro, whether they were inserted or updated. They have no tenant
  // columns.
  return row + position + "|3";
}

// The kind is only pointed to, so it must outlive the line; the record is a copy of its own.
struct Line {
  const char* kind;
  db::Record record;
};


class TerminalImportTest : public test::Target_Test {
 protected:
  // The run's grid search, over every import of a test.
  Grid_Search grid_;
  std::string State() const {
    const Grid_Position p = grid_.Position();
    return std::to_string(p.page) + "/" + std::to_string(p.column) + "/" + std::to_string(p.row);
  }

  void Write_Device(const std::vector<Line>& lines) {
    // The writer is destroyed when this helper returns, which is before Import_Trm opens the file.
    transfer::Transfer_Writer writer;
    ASSERT_TRUE(writer.Create(root_.Work_File(kDeviceFile).c_str()));
    for (const Line& line : lines) {
      // The kind picks the field list: everything that is not a terminal is written with the
      // reader fields.
      const bool terminal = std::strcmp(line.kind, kTerminalKind) == 0;
      writer.Write_Record(line.record, terminal ? std::span<const int>(kTerminalLineFields)
                                                : std::span<const int>(kReaderLineFields),
                          line.kind);
    }
  }

  void Import(const std::vector<Line>& lines) {
    Write_Device(lines);
    ASSERT_EQ(Import_Trm(grid_), 0);
  }

  // The result is the row only if there is exactly one. Otherwise the text gives the count, such
  // as "rows: 0", and the failed comparison tells a missing row from a duplicate. The name goes
  // into the SQL as it stands and must not contain a single quote.
  std::string Terminal_In_Target(const std::string& name) {
    const auto lines = session_->Query_Lines(std::string("SELECT ") + kTerminalColumns +
                                             " FROM Zcs1140Trm WHERE TrmNam = '" + name + "'");
    return lines.size() == 1 ? lines[0] : "rows: " + std::to_string(lines.size());
  }

  std::string Reader_In_Target(const std::string& terminal, const std::string& number) {
    const auto lines = session_->Query_Lines(std::string("SELECT ") + kReaderColumns + " FROM Zcs401Zls WHERE ZlsTrm = '" +
                                             terminal + "' AND ZlsLes = '" + number + "'");
    return lines.size() == 1 ? lines[0] : "rows: " + std::to_string(lines.size());
  }

  // The operation lines of the run log ("SQL_Insert_Trm 19"), each checked to
  // be followed by its statement line, and the lines naming a record that
  // did not arrive, as they stand. PostgreSQL's messages run over several
  // lines; they end at the statement line.
  std::vector<std::string> Logged_Operations() {
    // Works as a two-state reader. An operation line opens a record, the statement line closes it,
    // and lines between them count as part of the driver's message. A record that is opened or
    // closed out of turn is added as a text of its own, so it breaks the comparison instead of
    // vanishing.
    std::vector<std::string> operations;
    const std::string log = root_.Run_Log();
    bool in_message = false;
    std::size_t at = 0;
    while (at < log.size()) {
      // On a last line without a line end, end is npos; substr then takes the rest, and the next
      // step ends the loop.
      const std::size_t end = log.find('\n', at);
      const std::string line = log.substr(at, end - at);
      at = end == std::string::npos ? log.size() : end + 1;
      // Tested before in_message, because the statement line is the only thing that ends a
      // message.
      if (line.rfind("     sqlStmt : ", 0) == 0) {
        if (!in_message) operations.push_back("statement line without operation line");
        in_message = false;
        continue;
      }
      if (in_message) continue;
      const std::string not_taken = " : nicht übernommen.";
      const bool names_record = line.size() > not_taken.size() &&
                                line.compare(line.size() - not_taken.size(), not_taken.size(), not_taken) == 0;
      // Lines naming a lost record start in the first column, while operation lines are indented
      // by five blanks.
      if (names_record && line.rfind("     ", 0) != 0) {
        operations.push_back(line);
        continue;
      }
      const std::size_t error = line.find(", ERROR: ");
      if (line.rfind("     ", 0) != 0 || error == std::string::npos) {
        // Kept instead of skipped, so that a line of an unforeseen shape fails the test.
        operations.push_back("unexpected: " + line);
        continue;
      }
      // The 9 is the length of ", ERROR: ". From "     SQL_Insert_Trm, ERROR: 19, ..." the five
      // blanks are skipped, the name runs to the comma and the number to the next one, which gives
      // "SQL_Insert_Trm 19".
      const std::size_t number_end = line.find(',', error + 9);
      operations.push_back(line.substr(5, error - 5) + " " + line.substr(error + 9, number_end - error - 9));
      in_message = true;
    }
    if (in_message) operations.push_back("no statement line at the end");
    return operations;
  }

  // The native number for a duplicate key differs between the drivers, unlike the one for a
  // missing table, which is 1 on both.
  long Duplicate_Number() const { return GetParam().postgres ? 1 : 19; }

  test::Tool_Root root_;
  test::Scoped_Cwd cwd_{root_.Work()};
};

TEST_P(TerminalImportTest, NewItemsTakeTheNextPositionsAndTheSchemeTenant) {
  // The row of another scheme goes in first, so taking simply the first row would give T1 the
  // wrong tenant.
  session_->Exec("INSERT INTO ZCS112MND VALUES ('03000', '8', 'ANDERE')");
  session_->Exec("INSERT INTO ZCS112MND VALUES ('02000', '7', 'QUORVALIS')");
  const db::Record t1 = Terminal("T1", {{TrmApp, ""}, {TrmLog, ""}, {TrmPra, ""}, {ComNum, ""}});
  const db::Record t2 = Terminal("T2");
  const db::Record internal = Reader("T1", "1", {{ZlsTxt, ""}});
  const db::Record external = Reader("T1", "2");
  const db::Record orphan = Reader("Nowhere", "4");  // its terminal is not in the file
  // Places go out in line order and only to items that need one: T1 gets 1/0/0, its external
  // reader 1/1/0, T2 1/2/0 and the orphan 1/3/0. The internal reader takes none and does not use
  // one up.
  Import({{kTerminalKind, t1},
          {kInternalReaderKind, internal},
          {kExternalReaderKind, external},
          {kTerminalKind, t2},
          {kExternalReaderKind, orphan}});

  EXPECT_EQ(Terminal_In_Target("T1"), Terminal_Row(t1, "1|0|0", "02000|7"));
  EXPECT_EQ(Reader_In_Target("T1", "1"), Reader_Row(internal, "NULL|NULL|NULL"));
  EXPECT_EQ(Reader_In_Target("T1", "2"), Reader_Row(external, "1|1|0"));
  EXPECT_EQ(Terminal_In_Target("T2"), Terminal_Row(t2, "1|2|0", "02000|7"));
  EXPECT_EQ(Reader_In_Target("Nowhere", "4"), Reader_Row(orphan, "1|3|0"));
  EXPECT_EQ(root_.Run_Log(), "");
}

TEST_P(TerminalImportTest, WithoutASchemeTenantTerminalsTakeTheDefaults) {
  session_->Exec("INSERT INTO ZCS112MND VALUES ('03000', '8', 'ANDERE')");
  const db::Record t1 = Terminal("T1");
  Import({{kTerminalKind, t1}});
  // Only another scheme has a tenant row, so the terminal gets 01000 and 0 instead of borrowing
  // that row's values.
  EXPECT_EQ(Terminal_In_Target("T1"), Terminal_Row(t1, "1|0|0", "01000|0"));
}

TEST_P(TerminalImportTest, PositionsCarryOverToTheNextRowAndPage) {
  // Page 1 is taken but for column 5 of row 0 and column 0 of row 1; column
  // 4 of row 0 only by a reader.
  session_->Exec(
      "INSERT INTO Zcs1140Trm (TrmNam, TrmSei, TrmSpa, TrmZei) "
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 59) "
      "SELECT 'G' || i, 1, i % 6, i / 6 FROM n WHERE i NOT IN (4, 5, 6)");
  session_->Exec("INSERT INTO Zcs401Zls (ZlsTrm, ZlsLes, ZlsSei, ZlsSpa, ZlsZei) VALUES ('G0', '1', 1, 4, 0)");
  // Left out above are i = 4, 5 and 6, that is columns 4 and 5 of row 0 and column 0 of row 1. The
  // reader of G0 holds column 4, so T1 gets 1/5/0, its external reader 1/0/1, and T2 has to move
  // on to page 2.
  Import({{kTerminalKind, Terminal("T1")},
          {kInternalReaderKind, Reader("T1", "1")},
          {kExternalReaderKind, Reader("T1", "2")},
          {kTerminalKind, Terminal("T2")}});
  EXPECT_EQ(session_->Query_Lines("SELECT TrmNam, TrmSei, TrmSpa, TrmZei FROM Zcs1140Trm WHERE TrmNam LIKE 'T%' "
                                  "UNION ALL SELECT ZlsLes, ZlsSei, ZlsSpa, ZlsZei FROM Zcs401Zls WHERE ZlsTrm = 'T1' "
                                  "ORDER BY 1"),
            (std::vector<std::string>{"1|NULL|NULL|NULL", "2|1|0|1", "T1|1|5|0", "T2|2|0|0"}));
}

TEST_P(TerminalImportTest, ExistingTerminalsOnTheGridOnlyChangeTheirTables) {
  session_->Exec("INSERT INTO ZCS112MND VALUES ('02000', '7', 'QUORVALIS')");
  session_->Exec(
      "INSERT INTO Zcs1140Trm (TrmNam, TrmTas, TrmSal, TrmApp, TrmSei, TrmSpa, TrmZei, TrmLiz, TrmMnd) "
      "VALUES ('E1', 'OldTas', 'OldSal', 'OldApp', 3, 2, 1, 'X1', '1')");
  // Only the page decides: a column without a page is no position.
  session_->Exec(
      "INSERT INTO Zcs1140Trm (TrmNam, TrmTas, TrmApp, TrmIsm, TrmSpa, TrmLiz, TrmMnd) "
      "VALUES ('E2', 'OldTas', 'OldApp', 'Old', 4, 'X2', '2')");
  const db::Record e2 = Terminal("E2", {{TrmApp, ""}});
  const db::Record n1 = Terminal("N1");
  // Four paths in one run. E1 has a page and changes only TrmTas and TrmSal. E2 has none and is
  // rewritten in full. N1 is new and inserted. When N1 comes again from the second pass it already
  // has a page, so it is treated like E1.
  Import({{kTerminalKind, Terminal("E1", {{TrmTas, "K9"}, {TrmSal, ""}})},
          {kTerminalKind, e2},
          {kTerminalKind, n1},
          {kTerminalKind, Second_Pass_Terminal("N1", {{TrmTas, "K2"}, {TrmSal, "S2"}})}});

  // TrmApp keeps its old value and TrmUpl stays NULL although the line carried a text for both.
  // The empty TrmSal does clear the old one.
  EXPECT_EQ(session_->Query_Lines("SELECT TrmTas, TrmSal, TrmApp, TrmUpl, TrmSei, TrmSpa, TrmZei, TrmLiz, TrmMnd "
                                  "FROM Zcs1140Trm WHERE TrmNam = 'E1'"),
            std::vector<std::string>{"K9|NULL|OldApp|NULL|3|2|1|X1|1"});
  // Found without a page: the insert fails, the update replaces every
  // column but name and tenant, with a new position.
  EXPECT_EQ(Terminal_In_Target("E2"), Terminal_Row(e2, "1|0|0", "X2|2"));
  // Of the second N1 line only these two values may arrive; its empty fields must not wipe out
  // what the first line brought.
  db::Record n1_after = n1;
  n1_after.Set(TrmTas, "K2");
  n1_after.Set(TrmSal, "S2");
  EXPECT_EQ(Terminal_In_Target("N1"), Terminal_Row(n1_after, "1|1|0", "02000|7"));

  // The duplicate terminal: its insert speaks, its update does not.
  EXPECT_EQ(Logged_Operations(), std::vector<std::string>{"SQL_Insert_Trm " + std::to_string(Duplicate_Number())});
  // One marker for each of the 44 columns: 39 line fields, three for the position and two for the
  // tenant.
  std::string markers = "?";
  for (int i = 1; i < 44; ++i) markers += ", ?";
  EXPECT_NE(root_.Run_Log().find(std::string("\n     sqlStmt : INSERT INTO Zcsystem.Zcs1140Trm (") + kTerminalColumns +
                                 ") VALUES (" + markers + ")\n"),
            std::string::npos)
      << root_.Run_Log();
}

TEST_P(TerminalImportTest, SecondPassTerminalsNeverOverwriteAFullRow) {
  session_->Exec("INSERT INTO Zcs1140Trm (TrmNam, TrmTas, TrmErf) VALUES ('S1', 'OldTas', 'Alt')");
  const db::Record n2 = Terminal("N2");
  const db::Record n3 = Second_Pass_Terminal("N3");
  // S1 has no page, so an insert is tried and fails as a duplicate. With a line from the first
  // pass an update would follow; with the second-pass marker it does not, since its empty fields
  // would replace the stored ones.
  Import({{kTerminalKind, Second_Pass_Terminal("S1", {{TrmTas, "NewTas"}})},
          {kTerminalKind, n2},
          {kTerminalKind, n3}});

  EXPECT_EQ(session_->Query_Lines("SELECT TrmTas, TrmErf, TrmUpl, TrmSei, TrmSpa, TrmZei FROM Zcs1140Trm "
                                  "WHERE TrmNam = 'S1'"),
            std::vector<std::string>{"OldTas|Alt|NULL|NULL|NULL|NULL"});
  // The position offered to S1 went unused and is handed out again.
  EXPECT_EQ(Terminal_In_Target("N2"), Terminal_Row(n2, "1|0|0", "01000|0"));
  // Where no row exists yet, a second-pass line is inserted like any other, with NULL in its empty
  // fields.
  EXPECT_EQ(Terminal_In_Target("N3"), Terminal_Row(n3, "1|1|0", "01000|0"));
  // The refused line is named: its values did not arrive.
  EXPECT_EQ(Logged_Operations(), (std::vector<std::string>{"SQL_Insert_Trm " + std::to_string(Duplicate_Number()),
                                                           "Terminal S1 : nicht übernommen."}));
}

TEST_P(TerminalImportTest, RepeatedReadersAreUpdatedSilently) {
  session_->Exec(
      "INSERT INTO Zcs401Zls (ZlsTrm, ZlsLes, ZlsTxt, ZlsSei, ZlsSpa, ZlsZei, ZlsPro) VALUES ('R', '2', 'Old', 4, 1, 1, 0)");
  session_->Exec(
      "INSERT INTO Zcs401Zls (ZlsTrm, ZlsLes, ZlsTxt, ZlsSei, ZlsSpa, ZlsZei, ZlsPro) VALUES ('R', '1', 'Old', 5, 0, 0, 0)");
  const db::Record external = Reader("R", "2", {{ZlsKtx, ""}});
  const db::Record internal = Reader("R", "1");
  const db::Record added = Reader("R", "3");
  Import({{kExternalReaderKind, external}, {kInternalReaderKind, internal}, {kExternalReaderKind, added}});

  EXPECT_EQ(Reader_In_Target("R", "2"), Reader_Row(external, "4|1|1"));            // keeps its position
  EXPECT_EQ(Reader_In_Target("R", "1"), Reader_Row(internal, "5|0|0"));            // keeps it too
  EXPECT_EQ(Reader_In_Target("R", "3"), Reader_Row(added, "1|0|0"));
  EXPECT_EQ(root_.Run_Log(), "");
}

// A terminal in both source tables brings its readers twice, a reader once
// as external and once as internal where the two rows name different device
// types: the reader keeps one place, whichever line comes first, and a
// second run leaves every place as the first left it.
TEST_P(TerminalImportTest, AReaderBroughtAsExternalAndInternalKeepsOnePlace) {
  const std::vector<Line> lines = {{kTerminalKind, Terminal("A")},       {kInternalReaderKind, Reader("A", "1")},
                                   {kTerminalKind, Terminal("B")},       {kExternalReaderKind, Reader("B", "1")},
                                   {kExternalReaderKind, Reader("A", "1")}, {kInternalReaderKind, Reader("B", "1")}};
  const auto places = [&] {
    std::vector<std::string> found =
        session_->Query_Lines("SELECT TrmNam, TrmSei, TrmSpa, TrmZei FROM Zcs1140Trm ORDER BY TrmNam");
    for (const std::string& reader :
         session_->Query_Lines("SELECT ZlsTrm, ZlsLes, ZlsSei, ZlsSpa, ZlsZei FROM Zcs401Zls ORDER BY ZlsTrm")) {
      found.push_back(reader);
    }
    return found;
  };
  const std::vector<std::string> expected = {"A|1|0|0", "B|1|1|0", "A|1|1|3|0", "B|1|1|2|0"};
  Import(lines);
  EXPECT_EQ(places(), expected);
  grid_ = Grid_Search{};  // a new run
  Import(lines);
  EXPECT_EQ(places(), expected);
}

TEST_P(TerminalImportTest, FullGridLeavesLaterItemsWithoutPositions) {
  // Every position but the last one in search order.
  session_->Exec(
      "INSERT INTO Zcs1140Trm (TrmNam, TrmSei, TrmSpa, TrmZei) "
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 598) "
      "SELECT 'G' || i, 1 + i / 60, i % 6, (i / 6) % 10 FROM n");
  // The 599 rows leave only i = 599 free, which is page 10, column 5, row 9. A takes it; B and its
  // reader are still stored, but with NULL positions.
  Import({{kTerminalKind, Terminal("A")}, {kTerminalKind, Terminal("B")}, {kExternalReaderKind, Reader("B", "2")}});
  const char* positions =
      "SELECT TrmNam, TrmSei, TrmSpa, TrmZei FROM Zcs1140Trm WHERE TrmNam NOT LIKE 'G%' "
      "UNION ALL SELECT ZlsTrm || ZlsLes, ZlsSei, ZlsSpa, ZlsZei FROM Zcs401Zls ORDER BY 1";
  EXPECT_EQ(session_->Query_Lines(positions),
            (std::vector<std::string>{"A|10|5|9", "B|NULL|NULL|NULL", "B2|NULL|NULL|NULL"}));
  EXPECT_EQ(State(), "11/0/0");

  // The grid empties, but the search is over for this run.
  session_->Exec("DELETE FROM Zcs1140Trm");
  // The second import starts with the search state of the first, 11/0/0, so the emptied grid does
  // not help C. The DELETE removed A and B, while reader B2 is in the other table and remains.
  Import({{kTerminalKind, Terminal("C")}, {kExternalReaderKind, Reader("C", "2")}});
  EXPECT_EQ(session_->Query_Lines(positions),
            (std::vector<std::string>{"B2|NULL|NULL|NULL", "C|NULL|NULL|NULL", "C2|NULL|NULL|NULL"}));
  EXPECT_EQ(root_.Run_Log(), "");
  // The account counts the one place handed out and the four items left
  // without one, for the operator to place by hand.
  namespace account = log::account;
  EXPECT_EQ(account::Grid_Placed(account::Grid_Item::Terminal), 1);
  EXPECT_EQ(account::Grid_Placed(account::Grid_Item::Reader), 0);
  // The four are B and its reader from the first import, and C and its reader from the second.
  EXPECT_EQ(account::Grid_Full(), 4);
  account::Run().target_reached = true;
  const std::vector<std::string> links = log::Broken_Links();
  EXPECT_NE(std::find(links.begin(), links.end(), "4 Einträge ohne Rasterplatz (Raster voll, von Hand platzieren)"),
            links.end())
      << log::Verdict_Text();
}

// Free-position queries that fail find no place, but not a full grid: the
// account counts the item as left without a place by the failed queries.
TEST_P(TerminalImportTest, FailedGridQueriesAreNotAFullGrid) {
  session_->Exec("DROP TABLE Zcs1140Trm");
  Import({{kTerminalKind, Terminal("A")}});
  namespace account = log::account;
  EXPECT_EQ(account::Grid_Full(), 0);
  // The item is counted once, however many place queries failed for it.
  EXPECT_EQ(account::Grid_Failed(), 1);
}

// A line of values at their full widths is far longer than one read of the
// original line buffer; it arrives whole. A value beyond its width is cut.
TEST_P(TerminalImportTest, LongLinesAreReadWhole) {
  db::Record full(kTerminalFields);
  char letter = 'a';
  for (int field : kTerminalLineFields) {
    full.Set(field, std::string(static_cast<std::size_t>(full.Width(field) - 1), letter));
    letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1);
  }
  full.Set(TrmTxt, "Halle 3, Tor " + std::string(36, '7'));
  std::string line = "TRM,";
  for (int field : kTerminalLineFields) {
    transfer::Append_Field(line, field == TrmApp ? std::string(300, 'P') : std::string(full.View(field)));
  }
  ASSERT_GT(line.size(), 2u * 498u);
  const db::Record reader = Reader(std::string(full.View(TrmNam)), "2", {{ZlsTxt, std::string(50, 'r')}});
  std::string reader_line = "LESEXT,";
  for (int field : kReaderLineFields) transfer::Append_Field(reader_line, reader.View(field));
  test::Write_File(root_.Work_File(kDeviceFile), line + "\n" + reader_line + "\n");

  ASSERT_EQ(Import_Trm(grid_), 0);
  full.Set(TrmApp, std::string(200, 'P'));
  EXPECT_EQ(Terminal_In_Target(std::string(full.View(TrmNam))), Terminal_Row(full, "1|0|0", "01000|0"));
  EXPECT_EQ(Reader_In_Target(std::string(full.View(TrmNam)), "2"), Reader_Row(reader, "1|1|0"));
  EXPECT_EQ(root_.Run_Log(), "");
}

// Written on Windows (CR LF): a blank line, a line of an unknown kind and cut
// lines among whole ones.
TEST_P(TerminalImportTest, LinesOfOtherKindsAndCutLinesAreSkipped) {
  test::Write_File(root_.Work_File(kDeviceFile), test::Read_File(test::Fixture_Path("terminals_import/mixed.dat")));
  ASSERT_EQ(Import_Trm(grid_), 0);
  EXPECT_EQ(session_->Query_Lines("SELECT TrmNam, TrmTas, TrmIsm, TrmSei, TrmSpa, TrmZei FROM Zcs1140Trm ORDER BY 1"),
            (std::vector<std::string>{"Pforte|TT1|7|1|0|0", "Werk2|TT2|NULL|1|1|0"}));
  EXPECT_EQ(session_->Query_Lines("SELECT ZlsTrm, ZlsLes, ZlsErf, ZlsSei FROM Zcs401Zls ORDER BY 1, 2"),
            (std::vector<std::string>{"Pforte|1|ZCImport|NULL"}));
  // The two cut lines are named in the run log.
  const std::string log = root_.Run_Log();
  std::size_t lines = 0;
  for (std::size_t at = log.find("Device.dat"); at != std::string::npos; at = log.find("Device.dat", at + 1)) ++lines;
  EXPECT_EQ(lines, 2u) << log;
  EXPECT_NE(log.find("\"TRM\""), std::string::npos) << log;
  EXPECT_NE(log.find("\"LESEXT\""), std::string::npos) << log;
}

TEST_P(TerminalImportTest, MissingTargetTablesAreLoggedLineByLine) {
  session_->Exec("DROP TABLE Zcs1140Trm");
  session_->Exec("DROP TABLE Zcs401Zls");
  Import({{kTerminalKind, Terminal("T1")}, {kExternalReaderKind, Reader("T1", "2")}});

  // The order is that of the work on each line: look up the stored position, search for a free
  // place, insert, then update, and finally name the record as lost. The reader adds no
  // SQL_CheckPos entries, because the terminal's search has already run off the end of the grid.
  // Its failed update is logged as SQL_Update_Trm too.
  std::vector<std::string> expected{"SQL_GetPosTrm 1"};
  expected.insert(expected.end(), kPlaceCount, "SQL_CheckPos 1");  // every position fails, so the grid is full
  for (const char* rest : {"SQL_Insert_Trm 1", "SQL_Update_Trm 1", "Terminal T1 : nicht übernommen.", "SQL_GetPosLes 1",
                           "SQL_Insert_Rdr 1", "SQL_Update_Trm 1", "Leser T1/2 : nicht übernommen."}) {
    expected.push_back(rest);
  }
  EXPECT_EQ(Logged_Operations(), expected);
  const std::string log = root_.Run_Log();
  // The last place tried is 10/5/9, and the insert follows it directly: a terminal without a place
  // is still offered to the table.
  EXPECT_NE(log.find("     sqlStmt : SELECT  TrmNam  FROM  Zcsystem.Zcs1140Trm  WHERE  TrmSei = 10    AND  TrmSpa = 5 "
                     "   AND  TrmZei = 9\n     SQL_Insert_Trm, ERROR: 1, "),
            std::string::npos);
  EXPECT_EQ(State(), "11/0/0");
}

INSTANTIATE_TEST_SUITE_P(Drivers, TerminalImportTest, testing::ValuesIn(test::All_Backends()), test::Backend_Name);

// The file is checked before the target is touched.
TEST(TerminalImportFile, MissingFileFailsWithNinetyAndAnEmptyOneDoesNothing) {
  test::Reset_Tool_State();
  test::Tool_Root root;
  test::Scoped_Cwd cwd(root.Work());

  testing::internal::CaptureStdout();
  Grid_Search grid;
  const int missing = Import_Trm(grid);
  std::fflush(stdout);
  EXPECT_EQ(missing, 90);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Öffnen der Temporärdatei (Terminals) fehlgeschlagen\n");

  test::Write_File(root.Work_File(kDeviceFile), "");
  testing::internal::CaptureStdout();
  const int empty = Import_Trm(grid);
  std::fflush(stdout);
  EXPECT_EQ(empty, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(root.Run_Log(), "");
  EXPECT_TRUE(test::File_Exists(root.Work_File(kDeviceFile)));
}

}  // namespace
}  // namespace wendro::terminals
