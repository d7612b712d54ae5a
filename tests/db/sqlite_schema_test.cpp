// The schema name through which every statement reaches a SQLite database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "db/connection.h"
#include "db/record.h"
#include "db/statement.h"
#include "support/test_env.h"

namespace wendro::db {
namespace {

#define WENDRO_LEVEL_FIELDS(X) X(Level, 12)
enum Level_Field : int { WENDRO_LEVEL_FIELDS(WENDRO_FIELD_ENUM) };
constexpr Field_Spec kLevelFields[] = {WENDRO_LEVEL_FIELDS(WENDRO_FIELD_SPEC)};

// Points ODBCINI at another file for one test.
class Scoped_Odbc_Ini {
 public:
  explicit Scoped_Odbc_Ini(const std::string& path)
      : saved_(std::getenv("ODBCINI") != nullptr ? std::getenv("ODBCINI") : "") {
    setenv("ODBCINI", path.c_str(), 1);
  }
  Scoped_Odbc_Ini(const Scoped_Odbc_Ini&) = delete;
  Scoped_Odbc_Ini& operator=(const Scoped_Odbc_Ini&) = delete;
  ~Scoped_Odbc_Ini() { setenv("ODBCINI", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

// SQLite: the schema name that every statement goes through flushes as
// often as the data source's SyncPragma asks (an attached name would
// otherwise flush on every statement).
TEST(SqliteSchemaName, FollowsTheDataSourcesSyncLevel) {
  test::Reset_Tool_State();
  const std::string ini = test::Test_Dir() + "/sync_odbc.ini";
  test::Write_File(ini, test::Read_File(test::Test_Dir() + "/odbc.ini") + "\n[WSYNC]\nDriver=SQLite3\nDatabase=" +
                            test::Test_Dir() + "/sync.db\nJournalMode=WAL\nSyncPragma=NORMAL\n");
  Scoped_Odbc_Ini odbc_ini(ini);
  test::Tool_Root root;
  test::Scoped_Cwd cwd(root.Work());
  char dsn[] = "WSYNC";
  ASSERT_EQ(Connect_Dsn(dsn), 0);
  Record main_level(kLevelFields);
  Record schema_level(kLevelFields);
  EXPECT_EQ(Query_Row("Probe", "PRAGMA main.synchronous", {}, main_level), 0);
  EXPECT_EQ(Query_Row("Probe", "PRAGMA ZCSYSTEM.synchronous", {}, schema_level), 0);
  EXPECT_EQ(main_level.View(Level), "1");  // NORMAL
  EXPECT_EQ(schema_level.View(Level), "1");
  EXPECT_EQ(Disconnect_Odbc(), 0);
  test::Reset_Tool_State();
}

}  // namespace
}  // namespace wendro::db
