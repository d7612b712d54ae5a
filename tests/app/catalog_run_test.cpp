// Whole runs into a target whose connection does not look where the tool
// writes: a PostgreSQL login without the schema on its search path, and a
// MariaDB data source without a current database. The tool's statements name
// the schema and reach their tables; what it learns of those tables (their
// keys and their numeric columns) must come from the same place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/account_check.h"
#include "support/pg_cluster.h"
#include "support/sample_run.h"
#include "support/test_env.h"

namespace wendro {
namespace {

constexpr const char* kBlindTarget = "WBLINDTGT";

// The target's data source of the test process without what makes
// unqualified names find the schema.
std::string Blind_Target_Section(const test::Backend& backend) {
  const std::string ini = test::Read_File(test::Test_Dir() + "/odbc.ini");
  const std::string marker = "[" + backend.target_dsn + "]\n";
  const std::size_t start = ini.find(marker) + marker.size();
  std::string settings = ini.substr(start, ini.find("\n\n", start) - start + 1);
  for (const std::string& lead : {std::string("SET search_path TO zcsystem, public; "), std::string("DATABASE=ZCSYSTEM\n")}) {
    const std::size_t at = settings.find(lead);
    if (at != std::string::npos) settings.erase(at, lead.size());
  }
  std::string section = "[";  // not "[" + a temporary: gcc 12 warns falsely
  section += kBlindTarget;
  return section + "]\n" + settings + "\n";
}

class BlindCatalogRun : public test::Sample_Run_Test {
 protected:
  test::Tool_Result Run(const test::Tool_Root& root) {
    const test::Scoped_Odbc_Ini ini(Blind_Target_Section(GetParam()));
    return test::Run_Wendro(root, {GetParam().source_dsn, kBlindTarget});
  }
};

// The data source sees none of the tool's tables by itself: the catalog is
// asked in the schema, so the second run finds every key and every value as
// it wrote them, doubles nothing and names nothing. A position's count goes
// in as "01" and the numeric column keeps 1: only the catalog's word that the
// column is numeric makes the two agree.
TEST_P(BlindCatalogRun, SecondRunDoublesNothing) {
  test::SqlSession(GetParam().source_dsn)
      .Exec("UPDATE G2101SalLst SET TsaAnz = '01' WHERE TsaSal = 'SALDO2' AND TsaLfd = '1'");
  test::SqlSession(GetParam().target_dsn)
      .Exec(GetParam().postgres ? "ALTER TABLE Zcs119Msd ALTER COLUMN MsdAnz TYPE INTEGER USING MsdAnz::integer"
                                : "ALTER TABLE Zcs119Msd MODIFY MsdAnz INTEGER");
  {
    const test::Scoped_Odbc_Ini ini(Blind_Target_Section(GetParam()));
    test::SqlSession blind(kBlindTarget);
    EXPECT_FALSE(blind.Exec("SELECT COUNT(*) FROM Zcs1140Trm", true)) << "the data source finds the schema by itself";
  }
  test::Tool_Root first;
  ASSERT_EQ(Run(first).exit_code, 0);
  const std::string after_first = test::Dump_Target(GetParam().target_dsn);
  EXPECT_EQ(test::Account(first).find("ZIELSCHLÜSSEL FEHLEN"), std::string::npos) << test::Account(first);
  test::Tool_Root second;
  ASSERT_EQ(Run(second).exit_code, 0);
  EXPECT_EQ(test::Dump_Target(GetParam().target_dsn), after_first);
  // The rows refused on their keys are compared with what the run would
  // write, numbers as numbers.
  test::Expect_Second_Run_Found_Everything(second);
}

// A keyboard-head table without its key is named before anything is written.
TEST_P(BlindCatalogRun, TargetWithoutAKeyIsNamed) {
  test::Drop_Keyboard_Head_Key(GetParam().target_dsn);
  test::Tool_Root root;
  ASSERT_EQ(Run(root).exit_code, 0);
  test::Expect_Keyboard_Heads_Named_Without_Key(root);
}

INSTANTIATE_TEST_SUITE_P(Drivers, BlindCatalogRun,
                         testing::Values(test::Backend{"PostgreSQL", "WPGSRC", "WPGTGT", true},
                                         test::Backend{"MariaDB", "WMYSRC", "WMYTGT", false, true}),
                         test::Backend_Name);

}  // namespace
}  // namespace wendro
