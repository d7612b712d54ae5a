// Column bindings that a cursor keeps from fetch to fetch.
#include <gtest/gtest.h>

#include <string>

#include "db/connection.h"
#include "db/record.h"
#include "db/statement.h"
#include "support/test_env.h"

namespace wendro::db {
namespace {

using test::Backend;

#define WENDRO_PAIR_FIELDS(X) X(PrsNam, 6) X(PrsTxt, 11)
enum Pair_Field : int { WENDRO_PAIR_FIELDS(WENDRO_FIELD_ENUM) };
constexpr Field_Spec kPairFields[] = {WENDRO_PAIR_FIELDS(WENDRO_FIELD_SPEC)};
// The same columns into a record of another shape: the text first.
#define WENDRO_SWAP_FIELDS(X) X(SwpTxt, 4) X(SwpNam, 6)
enum Swap_Field : int { WENDRO_SWAP_FIELDS(WENDRO_FIELD_ENUM) };
constexpr Field_Spec kSwapFields[] = {WENDRO_SWAP_FIELDS(WENDRO_FIELD_SPEC)};
constexpr int kSwapColumns[] = {SwpNam, SwpTxt};

constexpr const char* kSelect = "SELECT PrsNam, PrsTxt FROM Zcsystem.Pairs ORDER BY PrsNam";

class CursorBindingTest : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    WENDRO_REQUIRE_SERVERS(GetParam());
    test::Reset_Tool_State();
    test::Reset_Databases(GetParam());
    session_ = std::make_unique<test::SqlSession>(GetParam().target_dsn);
    session_->Exec("CREATE TABLE Pairs (PrsNam VARCHAR(20), PrsTxt VARCHAR(40))");
    for (const char* row : {"('a', 'one')", "('b', NULL)", "('c', 'three')", "('d', 'four')", "('e', 'five')"}) {
      session_->Exec(std::string("INSERT INTO Pairs VALUES ") + row);
    }
    ASSERT_EQ(test::Connect_Tool(GetParam().target_dsn), 0);
  }
  void TearDown() override { test::Reset_Tool_State(); }

  test::Tool_Root root_;
  test::Scoped_Cwd cwd_{root_.Work()};
  std::unique_ptr<test::SqlSession> session_;
};

// Every fetch fills the record it is given, also when the caller switches
// records or column lists on an open cursor, and a reopened cursor binds
// afresh.
TEST_P(CursorBindingTest, EachFetchFillsTheRecordItIsGiven) {
  Cursor_Slot slot;
  ASSERT_EQ(Open_Cursor(slot, "SQL_Open_Pairs", kSelect, Concurrency::Lock, {}, Logged_Number::Native()), 0);
  Record first(kPairFields);
  Record second(kPairFields);
  Record swapped(kSwapFields);
  ASSERT_EQ(Fetch_Cursor(slot, "SQL_Fetch_Pairs", first), 0);
  EXPECT_EQ(first.View(PrsNam), "a");
  EXPECT_EQ(first.View(PrsTxt), "one");
  ASSERT_EQ(Fetch_Cursor(slot, "SQL_Fetch_Pairs", first), 0);
  EXPECT_EQ(first.View(PrsNam), "b");
  EXPECT_EQ(first.View(PrsTxt), "");  // NULL: emptied, not the previous row's text
  ASSERT_EQ(Fetch_Cursor(slot, "SQL_Fetch_Pairs", second), 0);
  EXPECT_EQ(second.View(PrsNam), "c");
  EXPECT_EQ(first.View(PrsNam), "b");  // no longer bound
  ASSERT_EQ(Fetch_Cursor(slot, "SQL_Fetch_Pairs", swapped, kSwapColumns), 0);
  EXPECT_EQ(swapped.View(SwpNam), "d");
  EXPECT_EQ(swapped.View(SwpTxt), "fou");  // cut to its own width
  ASSERT_EQ(Close_Cursor(slot), 0);

  ASSERT_EQ(Open_Cursor(slot, "SQL_Open_Pairs", kSelect, Concurrency::Lock, {}, Logged_Number::Native()), 0);
  ASSERT_EQ(Fetch_Cursor(slot, "SQL_Fetch_Pairs", second), 0);
  EXPECT_EQ(second.View(PrsNam), "a");
  EXPECT_EQ(Close_Cursor(slot), 0);
}

// A column bound beyond the select list is the statement's failure, named
// in the run log, on a cursor and on a single-row query alike: it must not
// arrive as an empty text.
TEST_P(CursorBindingTest, ColumnsBeyondTheSelectListFailTheStatement) {
  constexpr const char* kShort = "SELECT PrsNam FROM Zcsystem.Pairs ORDER BY PrsNam";
  Cursor_Slot slot;
  ASSERT_EQ(Open_Cursor(slot, "SQL_Open_Short", kShort, Concurrency::Lock, {}, Logged_Number::Native()), 0);
  Record pair(kPairFields);
  EXPECT_EQ(Fetch_Cursor(slot, "SQL_Fetch_Short", pair), -1);
  EXPECT_FALSE(slot.Open());
  EXPECT_EQ(Last_Cursor_Status(), -1);
  const std::string message = "[Wendro] column 2 is bound, the statement delivers 1";
  const std::string cursor_lines = root_.Run_Log();
  EXPECT_EQ(cursor_lines, "     SQL_Fetch_Short, ERROR: -1, " + message + "\n     sqlStmt : " + kShort + "\n");

  EXPECT_EQ(Query_Row("SQL_Get_Short", kShort, {}, pair), -1);
  EXPECT_EQ(root_.Run_Log().substr(cursor_lines.size()),
            "     SQL_Get_Short, ERROR: 0, " + message + "\n     sqlStmt : " + kShort + "\n");
}

INSTANTIATE_TEST_SUITE_P(Drivers, CursorBindingTest, testing::ValuesIn(test::Statement_Backends()), test::Backend_Name);

}  // namespace
}  // namespace wendro::db
