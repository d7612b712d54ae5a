#include "db/statement.h"

#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/record.h"
#include "support/test_env.h"

namespace wendro::db {
namespace {

using test::Backend;

#define WENDRO_PROBE_FIELDS(X) X(PrbNam, 6) X(PrbTxt, 11)
enum ProbeField : int { WENDRO_PROBE_FIELDS(WENDRO_FIELD_ENUM) };
constexpr FieldSpec kProbeFields[] = {WENDRO_PROBE_FIELDS(WENDRO_FIELD_SPEC)};

class StatementTest : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam().postgres) WENDRO_REQUIRE_PG();
    test::Reset_Tool_State();
    test::Reset_Databases(GetParam());
    test::SqlSession session(GetParam().target_dsn);
    session.Exec("CREATE TABLE Probe (PrbNam VARCHAR(20), PrbTxt VARCHAR(40))");
    std::vector<char> dsn(GetParam().target_dsn.begin(), GetParam().target_dsn.end());
    dsn.push_back('\0');
    ASSERT_EQ(Connect_Dsn(dsn.data()), 0);
  }
  void TearDown() override { test::Reset_Tool_State(); }
};

TEST_P(StatementTest, InsertThenFetchCutsAndTrims) {
  Params params;
  params.Add_Text("abcdefghij").Add_Text("x  \t");
  EXPECT_EQ(Execute("SQL_Insert_Probe", "INSERT INTO ZCSYSTEM.Probe (PrbNam, PrbTxt) VALUES (?, ?)", params), 0);
  CursorSlot slot;
  EXPECT_EQ(Open_Cursor(slot, "SQL_Open_Probe", "SELECT PrbNam, PrbTxt FROM Zcsystem.Probe", Concurrency::Lock, {},
                        ErrorNumber::Native()),
            0);
  Record image(kProbeFields);
  ASSERT_EQ(Fetch_Cursor(slot, "SQL_Fetch_Probe", image), 0);
  EXPECT_EQ(image.View(PrbNam), "abcde");
  EXPECT_EQ(image.View(PrbTxt), "x");
  EXPECT_EQ(Fetch_Cursor(slot, "SQL_Fetch_Probe", image), 100);
  EXPECT_EQ(Close_Cursor(slot), 0);
}

INSTANTIATE_TEST_SUITE_P(Drivers, StatementTest, testing::ValuesIn(test::All_Backends()), test::Backend_Name);

}  // namespace
}  // namespace wendro::db
