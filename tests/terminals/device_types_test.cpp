/*
 * Checks how the type text stored for a terminal becomes a device code, at two levels. The plain
 * tests call MapTermTyp directly through Mapped and need no database. The GetTermTest fixture goes
 * through SQL_GetTerm and runs once per backend: SetUp resets the state, applies the schema,
 * inserts twelve rows and only then connects the tool. Lookup returns the status and the field
 * together, so one comparison covers both what was reported and what was written.
 */
#include "terminals/device_types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/connection.h"
#include "db/text.h"
#include "support/test_env.h"

namespace wendro::terminals {
namespace {

using test::Backend;

// MapTermTyp rewrites the text in place, so the type is first copied into a buffer of the full
// field width. The returned string is built from that buffer before it goes out of scope.
std::string Mapped(const char* type, const char* application) {
  char field[kDeviceTypeWidth];
  db::Copy_Text(field, sizeof field, type);
  MapTermTyp(field, application);
  return field;
}

TEST(MapTermTypTest, EveryLegacyNumberOfTheTable) {
  const std::vector<std::pair<const char*, const char*>> table = {
      {"1", "2863-001"},  {"2", "2863-300"},  {"3", "2863-301"},  {"4", "3418-010"},  {"5", "3418-300"},
      {"6", "3527-010"},  {"7", "3527-020"},  {"8", "3527-030"},  {"10", "3590-001"}, {"11", "3590-002"},
      {"20", "3645-006"}, {"21", "3645-008"}, {"22", "3645-009"}, {"30", "3672-001"}, {"31", "3672-002"},
      {"32", "3672-011"}, {"33", "3672-012"}, {"34", "3672-021"}, {"35", "3672-022"}, {"36", "3672-071"},
      {"37", "3672-072"}, {"621", "3672-621"}, {"631", "3672-631"}};
  // The empty application text keeps the 3689 rule out, so 30 to 37 give their 3672 codes here.
  for (const auto& [type, code] : table) EXPECT_EQ(Mapped(type, ""), code) << type;
}

// The type is read as a leading number: a blank, a plus sign or a zero in front is accepted and
// reading stops at the first other character, so "7x" is 7 while "x7" gives no number. The
// rejected numbers sit just outside the runs of the table, such as 9, 12 and 29, and next to 621
// and 631.
TEST(MapTermTypTest, HowTypeTextsAreRead) {
  const struct {
    const char* type;
    const char* code;
  } cases[] = {
      {"07", "3527-020"}, {" 3", "2863-301"}, {"+7", "3527-020"}, {"7x", "3527-020"}, {"", "???"},
      {"x7", "???"},      {"0", "???"},       {"-1", "???"},      {"9", "???"},       {"12", "???"},
      {"19", "???"},      {"23", "???"},      {"29", "???"},      {"38", "???"},      {"620", "???"},
      {"622", "???"},     {"630", "???"},     {"632", "???"},     {"123456", "???"},
  };
  for (const auto& c : cases) EXPECT_EQ(Mapped(c.type, ""), c.code) << "'" << c.type << "'";
}

// Both conditions must hold: a type number from 30 to 37 and the whole number 3689 in the
// application text. Type 33 with "Kasse3689Nord" gives 3689-010, but type 6 with "3689" stays
// 3527-010.
TEST(MapTermTypTest, ApplicationNaming3689MakesA3689Device) {
  const struct {
    const char* type;
    const char* application;
    const char* code;
  } cases[] = {
      {"33", "Kasse3689Nord", "3689-010"},  // anywhere in the text
      {"30", "3689", "3689-010"},           // both ends of the family
      {"37", "x 3689", "3689-010"},
      {"33", "", "3672-012"},    // no application text
      {"30", "368", "3672-001"},  // only part of the number
      {"38", "3689", "???"},      // outside the family
      {"29", "3689", "???"},
      {"6", "3689", "3527-010"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Mapped(c.type, c.application), c.code) << c.type << " / '" << c.application << "'";
  }
}

class GetTermTest : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam().postgres) WENDRO_REQUIRE_PG();
    test::Reset_Tool_State();
    test::Reset_Databases(GetParam());
    test::Apply_Schema(GetParam(), "source");
    test::SqlSession session(GetParam().source_dsn);
    session.Exec_Script(
        "INSERT INTO Zcs114Tsm (TsmNam, TsmTyp, TsmSal, TsmTas) VALUES ('A', '3', 'S-A', NULL);\n"
        "INSERT INTO Zcs114Tsm (TsmNam, TsmTyp, TsmSal, TsmTas) VALUES ('B', '2863-301', 'S-B', NULL);\n"
        "INSERT INTO Zcs114Tsm (TsmNam, TsmTyp, TsmSal, TsmTas) VALUES ('C', '2863-377', 'S-C', NULL);\n"
        "INSERT INTO Zcs114Tsm (TsmNam, TsmTyp, TsmSal, TsmTas) VALUES ('D', '3689-010', 'S-D', NULL);\n"
        "INSERT INTO Zcs114Tsm (TsmNam, TsmTyp, TsmSal, TsmTas) VALUES ('E', '3689-614', 'S-E', NULL);\n"
        "INSERT INTO Zcs114Tsm (TsmNam, TsmTyp, TsmSal, TsmTas) VALUES ('F', '32', 'S-F', NULL);\n"
        "INSERT INTO Zcs114Tsm (TsmNam, TsmTyp, TsmSal, TsmTas) VALUES ('G', NULL, 'S-G', NULL);\n"
        "INSERT INTO Zcs114Tsm (TsmNam, TsmTyp, TsmSal, TsmTas) VALUES ('H', ' 7   ', 'S-H', NULL);\n"
        "INSERT INTO Zcs114Tsm (TsmNam, TsmTyp, TsmSal, TsmTas) VALUES ('I', 'ABCDEFGHIJ', 'S-I', NULL);\n"
        "INSERT INTO Zcs114Tsm (TsmNam, TsmTyp, TsmSal, TsmTas) VALUES ('J', '3527-010', 'S-TWO', NULL);\n"
        "INSERT INTO Zcs114Tsm (TsmNam, TsmTyp, TsmSal, TsmTas) VALUES ('K', '3672-001', 'S-TWO', NULL);\n"
        "INSERT INTO Zcs114Tsm (TsmNam, TsmTyp, TsmSal, TsmTas) VALUES ('L', '8', NULL, 'T-L');\n");
    // A fatal failure in SetUp keeps the test body from running, so no lookup is tried without a
    // connection. TearDown still runs and resets the state.
    ASSERT_EQ(test::Connect_Tool(GetParam().source_dsn), 0);
  }
  void TearDown() override { test::Reset_Tool_State(); }

  // The code as the balance and keyboard exports get it: field emptied first.
  static std::pair<int, std::string> Lookup(const char* value, const char* column, const char* before = "") {
    // The text in before is put into the field first, so a test can tell a field that was left
    // alone from one that was emptied.
    char type[kDeviceTypeWidth];
    db::Copy_Text(type, sizeof type, before);
    const int status = SQL_GetTerm(value, type, column);
    return {status, type};
  }
};

TEST_P(GetTermTest, CodeOfTheTerminalThatUsesTheTable) {
  // Stored codes are converted as well as legacy numbers: 2863-377 comes back as 2863-300 and
  // 3689-010 as 3689-050, while 3689-614 stays as it is.
  const struct {
    const char* value;
    const char* column;
    const char* code;
  } cases[] = {
      {"S-A", "TsmSal", "2863-300"},  // legacy 3 is 2863-301, and every 2863-3 reads as 2863-300
      {"S-B", "TsmSal", "2863-300"},
      {"S-C", "TsmSal", "2863-300"},
      {"S-D", "TsmSal", "3689-050"},
      {"S-E", "TsmSal", "3689-614"},
      {"S-F", "TsmSal", "3672-011"},  // no application text, so no 3689 device
      {"S-G", "TsmSal", "???"},       // NULL is legacy number 0
      {"S-H", "TsmSal", "3527-020"},  // trailing blanks dropped before the conversion
      {"S-I", "TsmSal", "ABCDEFGH"},  // cut to the field, then long enough to be a code
      {"S-TWO", "TsmSal", "3527-010"},  // the first row delivered
      {"T-L", "TsmTas", "3527-030"},
  };
  test::Tool_Root root;
  test::Scoped_Cwd cwd(root.Work());
  for (const auto& c : cases) {
    EXPECT_EQ(Lookup(c.value, c.column), std::make_pair(0, std::string(c.code))) << c.value;
  }
  EXPECT_EQ(root.Run_Log(), "");
}

TEST_P(GetTermTest, NoTerminalLeavesTheFieldAlone) {
  EXPECT_EQ(Lookup("S-NONE", "TsmSal", "keep"), std::make_pair(100, std::string("keep")));
  // Row A exists, but its TsmTas is NULL. The column argument decides where the value is looked
  // for, so this finds no row either.
  EXPECT_EQ(Lookup("S-A", "TsmTas", "keep"), std::make_pair(100, std::string("keep")));
}

TEST_P(GetTermTest, FailedLookupIsLoggedWithMinusOne) {
  {
    // The session goes out of scope before the lookup, which then meets the missing table on the
    // tool's own connection.
    test::SqlSession session(GetParam().source_dsn);
    session.Exec("DROP TABLE Zcs114Tsm");
  }
  test::Tool_Root root;
  test::Scoped_Cwd cwd(root.Work());
  EXPECT_EQ(Lookup("S-A", "TsmSal", "keep"), std::make_pair(-1, std::string("keep")));
  const std::string log = root.Run_Log();
  const std::string first = "     SQL_GetTerm, ERROR: -1, ";
  ASSERT_EQ(log.substr(0, first.size()), first) << log;
  const std::string second = "\n     sqlStmt : SELECT  TsmTyp  FROM  ZCSYSTEM.Zcs114Tsm  WHERE  TsmSal = ?\n";
  // Without this check a shorter log would make the subtraction below wrap around, and substr
  // would throw.
  ASSERT_GE(log.size(), second.size());
  EXPECT_EQ(log.substr(log.size() - second.size()), second);
  // The driver's message may run over several lines; there is one record.
  EXPECT_EQ(log.find("sqlStmt"), log.rfind("sqlStmt"));
}

INSTANTIATE_TEST_SUITE_P(Drivers, GetTermTest, testing::ValuesIn(test::All_Backends()), test::Backend_Name);

}  // namespace
}  // namespace wendro::terminals
