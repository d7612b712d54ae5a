/*
 * Tests how places on the terminal grid (page, column, row) are checked, searched for and looked
 * up by terminal or reader name. The test's own session arranges rows or drops tables, while the
 * functions under test work over the tool's connection to the same target database. Results are
 * judged by status (0 found, 100 no row, -1 failure), by the position reached and by the run log
 * in the test's working folder. The search keeps its position between calls, so the order of calls
 * within a test matters.
 */
#include "terminals/grid.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/statement.h"
#include "support/test_env.h"
#include "terminals/terminal_records.h"
#include "terminals/terminals.h"

namespace wendro::terminals {
namespace {

using test::Backend;

// A text as an SQL literal of the test's own statements.
std::string Quoted(const std::string& text) {
  // Doubles each single quote, so O'Neill becomes 'O''Neill' and stays one SQL literal.
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::string Position_Text(int page, int column, int row) {
  return std::to_string(page) + "/" + std::to_string(column) + "/" + std::to_string(row);
}
const std::string kLastPlace = Position_Text(kLastPage, kLastColumn, kLastRow);
// The search's resting state once the grid is used up: one page past the last, with column and row
// back at 0.
const std::string kPastTheGrid = Position_Text(kLastPage + 1, 0, 0);

class GridTest : public test::Target_Test {
 protected:
  std::string State() const {
    const Grid_Position p = search_.Position();
    return Position_Text(p.page, p.column, p.row);
  }

  Grid_Search search_;

  void Put_Terminal(const std::string& name, int page, int column, int row) {
    session_->Exec("INSERT INTO Zcs1140Trm (TrmNam, TrmSei, TrmSpa, TrmZei) VALUES (" + Quoted(name) + ", " +
                   std::to_string(page) + ", " + std::to_string(column) + ", " + std::to_string(row) + ")");
  }
  void Put_Reader(const std::string& terminal, const std::string& number, int page, int column, int row) {
    session_->Exec("INSERT INTO Zcs401Zls (ZlsTrm, ZlsLes, ZlsSei, ZlsSpa, ZlsZei) VALUES (" + Quoted(terminal) + ", " +
                   Quoted(number) + ", " + std::to_string(page) + ", " + std::to_string(column) + ", " +
                   std::to_string(row) + ")");
  }
  // Terminals on the first n grid positions in search order, in one statement.
  void Fill_Grid(int n) {
    // Row i gets its column from i % kPlacesPerRow, so i = kPlacesPerRow lands on column 0 of row
    // 1, the order in which the search walks. The first SELECT yields i = 0 unconditionally, so n
    // must be at least 1: a smaller n still inserts one terminal.
    session_->Exec(
        "INSERT INTO Zcs1140Trm (TrmNam, TrmSei, TrmSpa, TrmZei) "
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(n - 1) + ") SELECT 'G' || i, " + std::to_string(kFirstPage) + " + i / " +
        std::to_string(kPlacesPerPage) + ", i % " + std::to_string(kPlacesPerRow) + ", (i / " +
        std::to_string(kPlacesPerRow) + ") % " + std::to_string(kLastRow + 1) + " FROM n");
  }

  // root_ must stay declared before cwd_, whose initializer reads root_.Work(); destruction in
  // reverse order ends the folder change while root_ still exists.
  test::Tool_Root root_;
  test::Scoped_Cwd cwd_{root_.Work()};
};

TEST_P(GridTest, PositionIsTakenByATerminalOrAReader) {
  Put_Terminal("T1", 2, 3, 4);
  Put_Reader("T1", "2", 1, 0, 0);
  Put_Terminal("T2", kLastPage + 1, kLastColumn + 1, kLastRow + 1);  // off the grid

  EXPECT_EQ(SQL_CheckPos(2, 3, 4), 0);
  EXPECT_EQ(Test_Place(2, 3, 4).place, Place::Taken);
  // The terminal query is still the last statement here: once a terminal holds the place, the
  // readers are not asked.
  EXPECT_EQ(db::Statement_Text(),
            "SELECT  TrmNam  FROM  Zcsystem.Zcs1140Trm  WHERE  TrmSei = 2    AND  TrmSpa = 3    AND  TrmZei = 4");
  EXPECT_EQ(SQL_CheckPos(1, 0, 0), 0);
  EXPECT_EQ(SQL_CheckPos(2, 3, 5), 100);
  EXPECT_EQ(db::Statement_Text(),
            "SELECT  ZlsTrm  FROM  Zcsystem.Zcs401Zls  WHERE  ZlsSei = 2    AND  ZlsSpa = 3    AND  ZlsZei = 5");
  // The terminal's 2/3/4 read backwards, so page and row swapped in a query would show up as a
  // taken place.
  EXPECT_EQ(SQL_CheckPos(4, 3, 2), 100);
  EXPECT_EQ(Test_Place(4, 3, 2).place, Place::Free);
  // The check compares stored values without a range test, so a terminal off the grid is found
  // too.
  EXPECT_EQ(SQL_CheckPos(kLastPage + 1, kLastColumn + 1, kLastRow + 1), 0);
  EXPECT_EQ(root_.Run_Log(), "");
}

TEST_P(GridTest, FailedTestsAreLoggedAndCountAsOccupied) {
  struct Case {
    const char* dropped;
    const char* operation_line;  // number and message follow
    const char* statement;
  };
  // The order matters because drops add up. With only the reader table gone, the terminal query
  // succeeds without a row and the reader query fails; once the terminal table is gone as well,
  // its query fails first.
  const Case cases[] = {
      // The reader statement logs 100, not its native code.
      {"Zcs401Zls", "     SQL_CheckPos, ERROR: 100, ",
       "SELECT  ZlsTrm  FROM  Zcsystem.Zcs401Zls  WHERE  ZlsSei = 1    AND  ZlsSpa = 2    AND  ZlsZei = 3"},
      {"Zcs1140Trm", "     SQL_CheckPos, ERROR: 1, ",
       "SELECT  TrmNam  FROM  Zcsystem.Zcs1140Trm  WHERE  TrmSei = 1    AND  TrmSpa = 2    AND  TrmZei = 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dropped);
    test::Write_File(root_.Run_Log_Path(), "");
    session_->Exec(std::string("DROP TABLE ") + c.dropped);
    const Place_Test test = Test_Place(1, 2, 3);
    EXPECT_EQ(test.place, Place::Failed);
    EXPECT_EQ(test.status, -1);
    // Compares the whole log, so in the second case it also shows that no reader query followed
    // the failed terminal query.
    EXPECT_EQ(root_.Run_Log(), c.operation_line + std::string(db::Last_Diagnostics().message) +
                                   "\n     sqlStmt : " + c.statement + "\n");
  }
}

TEST_P(GridTest, SearchRunsColumnsThenRowsThenPagesAndResumesWhereItStopped) {
  EXPECT_EQ(State(), "1/0/0");
  ASSERT_EQ(search_.GetFreePos(), 0);
  EXPECT_EQ(State(), "1/0/0");
  ASSERT_EQ(search_.GetFreePos(), 0);  // not used: handed out again
  EXPECT_EQ(State(), "1/0/0");

  // Being handed out reserves nothing; only a stored row on 1/0/0 makes the search move on.
  Put_Terminal("T1", 1, 0, 0);
  ASSERT_EQ(search_.GetFreePos(), 0);
  EXPECT_EQ(State(), "1/1/0");
  session_->Exec("DELETE FROM Zcs1140Trm");
  ASSERT_EQ(search_.GetFreePos(), 0);  // positions behind the state are not looked at again
  EXPECT_EQ(State(), "1/1/0");

  // Column 0 of this row is free again, yet the search stands at column 1 and goes on to row 1.
  // The readers hold their places although the row of terminal T1 has been deleted.
  for (int column = 1; column <= kLastColumn; ++column) Put_Reader("T1", std::to_string(column), 1, column, 0);
  ASSERT_EQ(search_.GetFreePos(), 0);
  EXPECT_EQ(State(), "1/0/1");

  Fill_Grid(kPlacesPerPage);  // all of the first page
  ASSERT_EQ(search_.GetFreePos(), 0);
  EXPECT_EQ(State(), Position_Text(kFirstPage + 1, 0, 0));
}

TEST_P(GridTest, FullGridEndsEverySearchWithoutAQuery) {
  // With the two terminals off the grid the table holds kPlaceCount + 1 rows while one place is
  // still free, so counting rows could not tell whether the grid is full.
  Fill_Grid(kPlaceCount - 1);  // all but the last position
  Put_Terminal("Off1", kLastPage + 1, 0, 0);
  Put_Terminal("Off2", kLastPage, kLastColumn + 1, kLastRow);
  Put_Reader("Off3", "1", kLastPage, kLastColumn, kLastRow + 1);
  ASSERT_EQ(search_.GetFreePos(), 0);
  EXPECT_EQ(State(), kLastPlace);

  Put_Terminal("Last", kLastPage, kLastColumn, kLastRow);
  EXPECT_EQ(search_.GetFreePos(), -1);
  EXPECT_EQ(State(), kPastTheGrid);

  // With the tables gone, any query would fail and be logged.
  session_->Exec("DROP TABLE Zcs1140Trm");
  session_->Exec("DROP TABLE Zcs401Zls");
  EXPECT_EQ(search_.GetFreePos(), -1);
  db::Record terminal(kTerminalFields);
  search_.Assign_Free_Position(terminal, kTerminalGridFields);
  // Without a free place the record's grid fields stay empty instead of receiving the position
  // past the grid.
  EXPECT_TRUE(terminal.Empty(TrmSei) && terminal.Empty(TrmSpa) && terminal.Empty(TrmZei));
  EXPECT_EQ(State(), kPastTheGrid);
  EXPECT_EQ(root_.Run_Log(), "");
}

TEST_P(GridTest, PositionLookupsFindTheTerminalOrItsReader) {
  Put_Terminal("O'Neill", 3, 2, 1);
  session_->Exec("INSERT INTO Zcs1140Trm (TrmNam) VALUES ('NoPos')");
  Put_Reader("O'Neill", "2", 10, 0, 9);
  Put_Reader("O'Neill", "3", 5, 5, 5);
  Put_Reader("Other", "2", 6, 1, 2);

  struct Case {
    const char* terminal;
    const char* reader;  // null: the terminal's own position
    int status;
    const char* position;
  };
  // A terminal stored without a position is found with status 0, and its empty values replace the
  // preset ones, giving "//". Status 100 leaves x/y/z untouched.
  const Case cases[] = {
      {"O'Neill", nullptr, 0, "3/2/1"}, {"NoPos", nullptr, 0, "//"},   {"Missing", nullptr, 100, "x/y/z"},
      {"O'Neill", "2", 0, "10/0/9"},    {"Other", "2", 0, "6/1/2"},     {"O'Neill", "9", 100, "x/y/z"},
      {"NoPos", "2", 100, "x/y/z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.terminal) + " " + (c.reader ? c.reader : "-"));
    db::Record reader(kReaderFields);
    reader.Set(ZlsSei, "x");
    reader.Set(ZlsSpa, "y");
    reader.Set(ZlsZei, "z");
    // The caller names the fields to fill, so the terminal lookup can write into a reader record
    // too.
    const int status = c.reader ? SQL_GetPosLes(c.terminal, c.reader, reader, kReaderGridFields)
                                : SQL_GetPosTrm(c.terminal, reader, kReaderGridFields);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(std::string(reader.View(ZlsSei)) + "/" + std::string(reader.View(ZlsSpa)) + "/" +
                  std::string(reader.View(ZlsZei)),
              c.position);
  }
  EXPECT_EQ(root_.Run_Log(), "");

  session_->Exec("DROP TABLE Zcs401Zls");
  db::Record reader(kReaderFields);
  reader.Set(ZlsSei, "x");
  EXPECT_EQ(SQL_GetPosLes("O'Neill", "2", reader, kReaderGridFields), -1);
  EXPECT_EQ(reader.View(ZlsSei), "x");
  // This lookup logs the native code 1, unlike the reader query of SQL_CheckPos, which logs 100.
  // The statement text keeps its ? marks, so the names searched for do not appear in it.
  EXPECT_EQ(root_.Run_Log(), std::string("     SQL_GetPosLes, ERROR: 1, ") + db::Last_Diagnostics().message +
                                 "\n     sqlStmt : SELECT  ZlsSei, ZlsSpa, ZlsZei  FROM  ZCSYSTEM.Zcs401Zls  WHERE  "
                                 "ZlsTrm = ?  AND  ZlsLes = ?\n");
}

INSTANTIATE_TEST_SUITE_P(Drivers, GridTest, testing::ValuesIn(test::All_Backends()), test::Backend_Name);

}  // namespace
}  // namespace wendro::terminals
