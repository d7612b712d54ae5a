#include "db/tenant.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/statement.h"
#include "support/test_env.h"
#include "terminals/terminal_import.h"
#include "terminals/terminal_records.h"

namespace wendro::db {
namespace {

using test::Backend;

class TenantTest : public test::Target_Test {
 protected:
  // The tool's session made afresh, as a new run starts with no current
  // tenant.
  void Reconnect_Tool() {
    test::New_Tool_Session();
    ASSERT_EQ(test::Connect_Tool(GetParam().target_dsn), 0);
  }

  void Set_Tenants(const std::vector<std::string>& rows) {
    session_->Exec("DELETE FROM ZCS112MND");
    for (const std::string& row : rows) session_->Exec("INSERT INTO ZCS112MND (MNDLIZ, MNDNUM, MNDSCH) VALUES " + row);
  }

  std::string Current() { return std::string(Tenant_Code()) + "|" + std::string(Tenant_Number()); }

  int Insert_Terminal(const char* name) {
    Record terminal(terminals::kTerminalFields);
    terminal.Set(terminals::TrmNam, name);
    return terminals::SQL_Insert_Trm(terminal);
  }

  test::Tool_Root root_;
  test::Scoped_Cwd cwd_{root_.Work()};
};

TEST_P(TenantTest, SchemeLookupTakesTheQuorvalisTenantOrTheDefaults) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    int status;
    const char* current;
  };
  const Case cases[] = {
      {"no tenants", {}, 100, "01000|0"},
      {"no tenant with the scheme", {"('02000', '2', 'ANDERE')", "('03000', '3', 'QUORVALIS2')"}, 100, "01000|0"},
      {"scheme in mixed case", {"('02000', '2', 'ANDERE')", "('04000', '4', 'QuorValis')"}, 0, "04000|4"},
      {"NULL number", {"('05000', NULL, 'QUORVALIS')"}, 0, "05000|"},
      {"NULL code", {"(NULL, '6', 'quorvalis')"}, 0, "|6"},
      {"trailing blanks", {"('07000', '12   ', 'QUORVALIS')"}, 0, "07000|12"},
      {"seven characters", {"('ABCDEFG', '1234567', 'QUORVALIS')"}, 0, "ABCDE|12345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set_Tenants(c.rows);
    Reconnect_Tool();
    EXPECT_EQ(SQL_GetMndNumQuorvalis(), c.status);
    EXPECT_EQ(Current(), c.current);
  }
  EXPECT_EQ(root_.Run_Log(), "");
}

TEST_P(TenantTest, FailedLookupKeepsTheDefaultsAndIsLogged) {
  session_->Exec("DROP TABLE ZCS112MND");
  EXPECT_EQ(SQL_GetMndNumQuorvalis(), -1);
  EXPECT_EQ(Current(), "01000|0");
  const std::string expected = "     SQL_GetMndNumQuorvalis, ERROR: " + std::to_string(Last_Diagnostics().native) +
                               ", " + Last_Diagnostics().message +
                               "\n     sqlStmt : SELECT  MNDLIZ, MNDNUM  FROM  ZCSYSTEM.ZCS112MND  WHERE "
                               "UPPER(MNDSCH) = 'QUORVALIS'\n";
  EXPECT_EQ(root_.Run_Log(), expected);
}

TEST_P(TenantTest, CursorMakesEveryRowCurrentInDeliveryOrderThenEmpty) {
  Set_Tenants({"('01000', '1', 'QUORVALIS')", "('02000', NULL, 'B')", "('0300', '3', 'C')"});
  // The tool's cursor has no ordering either: compare with the order in
  // which the database delivers the rows.
  std::vector<std::string> delivered;
  for (const test::Row& row : session_->Query("SELECT MNDLIZ, MNDNUM FROM ZCS112MND")) {
    delivered.push_back(row[0].value_or("") + "|" + row[1].value_or(""));
  }
  ASSERT_EQ(delivered.size(), 3u);

  ASSERT_EQ(SQL_GetMndNumQuorvalis(), 0);
  std::vector<std::string> seen;
  static_cast<void>(For_Each_Tenant([&] { seen.push_back(Current()); }));
  EXPECT_EQ(seen, delivered);
  EXPECT_EQ(Current(), "|");

  // Reaching the end keeps the cursor open until it is closed.
  EXPECT_EQ(SQL_Open_MndNumAll(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SQL_Fetch_MndNumAll(), 0);
  EXPECT_EQ(SQL_Fetch_MndNumAll(), 100);
  EXPECT_EQ(SQL_Fetch_MndNumAll(), 100);
  EXPECT_EQ(SQL_Close_MndNumAll(), 0);
  EXPECT_EQ(SQL_Fetch_MndNumAll(), -1);
  EXPECT_EQ(SQL_Close_MndNumAll(), 0);  // the last cursor status
  EXPECT_EQ(root_.Run_Log(), "");
}

TEST_P(TenantTest, EmptyTableOrFailingCursorRunsNoInsert) {
  ASSERT_EQ(SQL_GetMndNumQuorvalis(), 100);
  int inserts = 0;
  static_cast<void>(For_Each_Tenant([&] { ++inserts; }));
  EXPECT_EQ(inserts, 0);
  EXPECT_EQ(Current(), "|");
  EXPECT_EQ(root_.Run_Log(), "");

  session_->Exec("DROP TABLE ZCS112MND");
  const int native = 1;  // a missing table, on both drivers
  EXPECT_EQ(SQL_Open_MndNumAll(), native);
  EXPECT_EQ(Last_Cursor_Status(), native);
  EXPECT_EQ(SQL_Fetch_MndNumAll(), -1);
  EXPECT_EQ(SQL_Close_MndNumAll(), native);
  static_cast<void>(For_Each_Tenant([&] { ++inserts; }));
  EXPECT_EQ(inserts, 0);
  const std::string log = root_.Run_Log();
  const std::string first = std::string("     SQL_Open_MndNumAll, ERROR: 1, ") + Last_Diagnostics().message +
                            "\n     sqlStmt : SELECT  MNDLIZ, MNDNUM  FROM  ZCSYSTEM.ZCS112MND\n";
  EXPECT_EQ(log, first + first);  // every open tries afresh
}

// Within an import phase the first walk that reaches the last tenant reads
// the tenants; every later walk of the phase sees the same tenants in the
// same order, with the same effects, whatever happens to the table meanwhile.
TEST_P(TenantTest, PhaseWalksTheTenantsOfItsFirstCompleteWalk) {
  Set_Tenants({"('01000', '1', 'QUORVALIS')", "('02000', NULL, 'B')", "('0300', '3', 'C')"});
  std::vector<std::string> outside;
  static_cast<void>(For_Each_Tenant([&] { outside.push_back(Current()); }));
  ASSERT_EQ(outside.size(), 3u);
  {
    const Tenant_Phase phase;
    for (int walk = 0; walk < 3; ++walk) {
      SCOPED_TRACE(walk);
      std::vector<std::string> seen;
      Set_Last_Cursor_Status(7);
      EXPECT_EQ(For_Each_Tenant([&] { seen.push_back(Current()); }), 100);
      EXPECT_EQ(seen, outside);
      EXPECT_EQ(Current(), "|");
      EXPECT_EQ(Last_Cursor_Status(), 0);
      session_->Exec("INSERT INTO ZCS112MND (MNDLIZ, MNDNUM, MNDSCH) VALUES ('0900" + std::to_string(walk) +
                     "', '9', 'D')");
    }
  }
  int after = 0;
  static_cast<void>(For_Each_Tenant([&] { ++after; }));
  EXPECT_EQ(after, 6);
  EXPECT_EQ(root_.Run_Log(), "");
}

// A walk that breaks off keeps nothing: each record's walk opens the cursor
// again, logging as it does outside a phase, until one reaches the end.
TEST_P(TenantTest, PhaseKeepsNoBrokenWalk) {
  Set_Tenants({"('01000', '1', 'QUORVALIS')"});
  const Tenant_Phase phase;
  session_->Exec("ALTER TABLE ZCS112MND RENAME TO ZCS112OLD");
  int inserts = 0;
  EXPECT_EQ(For_Each_Tenant([&] { ++inserts; }), -1);  // the fetch on the cursor that did not open
  EXPECT_EQ(For_Each_Tenant([&] { ++inserts; }), -1);
  EXPECT_EQ(inserts, 0);
  const std::string failed = std::string("     SQL_Open_MndNumAll, ERROR: 1, ") + Last_Diagnostics().message +
                             "\n     sqlStmt : SELECT  MNDLIZ, MNDNUM  FROM  ZCSYSTEM.ZCS112MND\n";
  EXPECT_EQ(root_.Run_Log(), failed + failed);

  session_->Exec("ALTER TABLE ZCS112OLD RENAME TO ZCS112MND");
  EXPECT_EQ(For_Each_Tenant([&] { ++inserts; }), 100);
  session_->Exec("ALTER TABLE ZCS112MND RENAME TO ZCS112OLD");
  std::vector<std::string> seen;
  EXPECT_EQ(For_Each_Tenant([&] { seen.push_back(Current()); }), 100);
  EXPECT_EQ(inserts, 1);
  EXPECT_EQ(seen, std::vector<std::string>{"01000|1"});
  EXPECT_EQ(root_.Run_Log(), failed + failed);
  session_->Exec("ALTER TABLE ZCS112OLD RENAME TO ZCS112MND");
}

// A tenant that the table lists twice gets one copy; the walk hands each
// further listing, with that tenant current, to the caller, on the cursor's
// walk and on the kept one alike.
TEST_P(TenantTest, RepeatedTenantGetsOneCopyAndIsHandedToTheCaller) {
  Set_Tenants({"('01000', '1', 'QUORVALIS')", "('02000', '2', 'B')", "('02000', '2', 'B')", "('01000', '1', 'Q')"});
  const Tenant_Phase phase;
  for (int walk = 0; walk < 2; ++walk) {
    SCOPED_TRACE(walk);
    std::vector<std::string> copies;
    std::vector<std::string> repeated;
    EXPECT_EQ(For_Each_Tenant([&] { copies.push_back(Current()); }, [&] { repeated.push_back(Current()); }), 100);
    EXPECT_EQ(copies, (std::vector<std::string>{"01000|1", "02000|2"}));
    EXPECT_EQ(repeated, (std::vector<std::string>{"02000|2", "01000|1"}));
    EXPECT_EQ(Tenants_Kept(), true);
  }
  EXPECT_EQ(root_.Run_Log(), "");
}

// The terminal insert runs outside any per-tenant loop: it looks the scheme
// tenant up whenever the tenant number is empty, and only then.
TEST_P(TenantTest, TerminalInsertLooksTheTenantUpWhileItsNumberIsEmpty) {
  Set_Tenants({"('05000', NULL, 'QUORVALIS')"});
  ASSERT_EQ(Insert_Terminal("T1"), 0);
  session_->Exec("UPDATE ZCS112MND SET MNDLIZ = '05001', MNDNUM = '9'");
  ASSERT_EQ(Insert_Terminal("T2"), 0);  // number was empty: looked up again
  session_->Exec("UPDATE ZCS112MND SET MNDLIZ = '05002', MNDNUM = '10'");
  ASSERT_EQ(Insert_Terminal("T3"), 0);  // number known: no lookup
  static_cast<void>(For_Each_Tenant([] {}));  // leaves the tenant empty
  ASSERT_EQ(Insert_Terminal("T4"), 0);
  Set_Tenants({});
  Reconnect_Tool();
  ASSERT_EQ(Insert_Terminal("T5"), 0);  // no scheme tenant: the defaults
  Set_Tenants({"(NULL, NULL, 'QUORVALIS')"});
  Reconnect_Tool();
  ASSERT_EQ(Insert_Terminal("T6"), 0);  // empty tenant values stay texts, not NULL

  EXPECT_EQ(session_->Query_Lines("SELECT TrmNam, TrmLiz, TrmMnd FROM Zcs1140Trm ORDER BY TrmNam"),
            (std::vector<std::string>{"T1|05000|", "T2|05001|9", "T3|05001|9", "T4|05002|10", "T5|01000|0",
                                      "T6||"}));
}

INSTANTIATE_TEST_SUITE_P(Drivers, TenantTest, testing::ValuesIn(test::All_Backends()), test::Backend_Name);

}  // namespace
}  // namespace wendro::db
