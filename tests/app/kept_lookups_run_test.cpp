// Whole runs of a generated installation with the lookup answers kept (the
// balance import's Uvw lookups, the terminal import's places known taken)
// and with every lookup asked (WENDRO_ASK_EVERY_LOOKUP=1) and every row
// committed on its own (WENDRO_BATCH=1, so that no rows wait for a statement
// of several rows while a lookup is answered): the same run log, target
// rows, transfer files, names file and account.
//
// One balance table of the source bears the name of a type balance table
// (S3527-010), so that its positions, imported first, change what the
// lookups answer for the tables of that device type after it: the numbers
// its values get and the highest number in use. Besides the clean run (and
// a second one over it, whose reader updates move rows on the grid), a
// lookup fails for one table, terminal or grid place throughout, and the
// target refuses one position or terminal in the middle of a batch: on
// SQLite and PostgreSQL the refusal takes the batch's transaction with it
// (on PostgreSQL a failed lookup too), so the batch is done again row by row
// and what the import kept must be what is really in the target.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/account_check.h"
#include "support/sample_run.h"
#include "support/test_env.h"

namespace wendro {
namespace {

const char* kTransferFiles[] = {"Device.dat", "SldKopf.dat", "SldPos.dat", "TstKopf.dat", "TstPos.dat"};

struct Outcome {
  std::string log;
  std::string target;
  std::vector<std::string> files;
  std::string account;
  std::string names;
};

Outcome Run_Whole(const test::Backend& backend, std::vector<std::string> env) {
  test::Tool_Root root;
  const test::Tool_Result result = test::Run_Wendro(root, {backend.source_dsn, backend.target_dsn}, env);
  EXPECT_EQ(result.exit_code, 0) << result.console;
  Outcome outcome{root.Run_Log(), "", {}, test::Masked_Account(root),
                  test::Read_File(root.Root() + "/Quorvalis_php/log/WendroRun#NichtUebernommen.txt")};
  outcome.target = test::Dump_Target(backend.target_dsn);
  for (const char* file : kTransferFiles) outcome.files.push_back(test::Read_File(root.Work_File(file)));
  test::Expect_Account_Reconciles(root);
  return outcome;
}

void Generate(const test::Backend& backend) {
  test::Reset_Databases(backend);
  test::Apply_Schema(backend, "source");
  test::Apply_Schema(backend, "target");
  const std::vector<std::string> sizes = {"--terminals", "60", "--balance-tables", "12", "--balance-positions", "15",
                                          "--keyboard-tables", "4", "--keyboard-keys", "5", "--tenants", "2"};
  for (const auto& [dsn, side] : {std::pair{backend.source_dsn, "source"}, std::pair{backend.target_dsn, "target"}}) {
    std::vector<std::string> args = {dsn, side};
    args.insert(args.end(), sizes.begin(), sizes.end());
    const test::Tool_Result generated = test::Run_Program(WENDRO_GENERATE_EXE, args, test::Test_Dir());
    ASSERT_EQ(generated.exit_code, 0) << generated.console;
  }
  // SL0003 becomes the type balance table of device type 3527-010, which
  // SL0002, SL0006, SL0008 and SL0011 have; the target's positions of that
  // table with the same numbers make room for its own. One of the type
  // table's numbers is 95, so that the fresh numbers of that type pass from
  // two digits to three (where a number column and a text column would
  // differ on the highest).
  test::SqlSession source(backend.source_dsn);
  source.Exec("UPDATE O2101SalTab SET TslNam = 'S3527-010' WHERE TslNam = 'SL0003'");
  source.Exec("UPDATE G2101SalLst SET TsaSal = 'S3527-010' WHERE TsaSal = 'SL0003'");
  source.Exec("UPDATE Zcs114Tsm SET TsmSal = 'S3527-010' WHERE TsmSal = 'SL0003'");
  source.Exec("UPDATE Zcs1140Trm SET TrmSal = 'S3527-010' WHERE TrmSal = 'SL0003'");
  test::SqlSession target(backend.target_dsn);
  target.Exec("DELETE FROM Zcs119Msd WHERE MsdSal = 'S3527-010' AND MsdLfd IN ('1', '2', '3', '4', '5', '6', '7', "
              "'8', '9', '10', '11', '12', '13', '14', '15')");
  target.Exec("UPDATE Zcs119Msd SET MsdUvw = 95 WHERE MsdSal = 'S3527-010' AND MsdLfd = '20'");
}

// The target refuses the rows of table that meet condition, taking the
// transaction with it where the server lets a trigger do so.
void Refuse(const test::Backend& backend, const std::string& table, const std::string& condition) {
  test::SqlSession target(backend.target_dsn);
  if (backend.postgres) {
    target.Exec("CREATE FUNCTION zcsystem.refuse_row() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF " + condition +
                " THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$");
    target.Exec("CREATE TRIGGER refuse_row BEFORE INSERT ON " + table +
                " FOR EACH ROW EXECUTE FUNCTION zcsystem.refuse_row()");
  } else if (test::Is_Mariadb_Dsn(backend.target_dsn)) {
    target.Exec("CREATE TRIGGER refuse_row BEFORE INSERT ON " + table + " FOR EACH ROW BEGIN IF " + condition +
                " THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END");
  } else {
    target.Exec("CREATE TRIGGER refuse_row BEFORE INSERT ON " + table + " WHEN " + condition +
                " BEGIN SELECT RAISE(ROLLBACK, 'refused'); END");
  }
}

struct Kept_Case {
  const char* name;
  std::vector<std::string> env;
  const char* refused_table;  // with refused_rows, a trigger refuses those rows; none when empty
  const char* refused_rows;
  bool second_run;
  const char* in_log;  // a line the run log holds, so that the case met its fault
};

void PrintTo(const Kept_Case& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> Failing(const std::string& fragment, const std::string& value) {
  return {std::string("LD_PRELOAD=") + WENDRO_STATEMENT_PAUSE_LIB, "WENDRO_FAIL_STATEMENT=" + fragment,
          "WENDRO_FAIL_VALUE=" + value};
}

const std::vector<Kept_Case>& Cases() {
  static const std::vector<Kept_Case> cases = {
      {"Clean", {}, "", "", true, ""},
      {"DeviceTypeLookupFailsForOneTable", Failing("SELECT  MstTtp  FROM", "SL0008"), "", "", false,
       "     SQL_GetTermTyp, ERROR: "},
      {"HighestNumberLookupFailsForOneTable", Failing("SELECT  MAX(MsdUvw)", "SL0006"), "", "", false,
       "     SQL_GetMaxUvw, ERROR: "},
      {"RefusedPositionInsideABatch", {}, "Zcs119Msd", "NEW.MsdSal = 'SL0006' AND NEW.MsdLfd = '8'", false,
       "Saldotab. SL0006 Pos. 8 Mandant "},
      // Every place on page 7 or in row 7 fails its test, and counts as
      // taken: none of them is handed out, both ways.
      {"PlaceTestFailsOnSevens", Failing("WHERE  TrmSei = ?", "7"), "", "", false, "     SQL_CheckPos, ERROR: "},
      // A terminal of both passes whose place cannot be looked up.
      {"PlaceLookupFailsForOneTerminal", Failing("SELECT  TrmSei, TrmSpa, TrmZei", "TRM000030"), "", "", false,
       "     SQL_GetPosTrm, ERROR: "},
      {"RefusedTerminalInsideABatch", {}, "Zcs1140Trm", "NEW.TrmNam = 'TRM000010'", false,
       "Terminal TRM000010 : nicht "},
  };
  return cases;
}

class Kept_Lookups : public testing::TestWithParam<Kept_Case> {};

TEST_P(Kept_Lookups, RunAsWithEveryLookupAsked) {
  const Kept_Case& c = GetParam();
  for (const char* name : {"SQLite", "PostgreSQL", "MariaDB"}) {
    SCOPED_TRACE(name);
    const test::Backend backend = test::Whole_Run_Backend(name);
    if (backend.name.empty()) continue;  // its server is not running here
    WENDRO_REQUIRE_SERVERS(backend);
    std::vector<Outcome> outcomes;
    for (const bool ask_every : {true, false}) {
      SCOPED_TRACE(ask_every ? "every lookup asked, one commit per row" : "answers kept, batched");
      Generate(backend);
      if (HasFatalFailure()) return;
      if (*c.refused_table != '\0') Refuse(backend, c.refused_table, c.refused_rows);
      std::vector<std::string> env = c.env;
      if (ask_every) env.insert(env.end(), {"WENDRO_ASK_EVERY_LOOKUP=1", "WENDRO_BATCH=1"});
      outcomes.push_back(Run_Whole(backend, env));
      EXPECT_NE(outcomes.back().log.find(c.in_log), std::string::npos) << outcomes.back().log;
      if (c.second_run) outcomes.push_back(Run_Whole(backend, env));
    }
    const std::size_t half = outcomes.size() / 2;
    for (std::size_t i = 0; i < half; ++i) {
      SCOPED_TRACE(i == 0 ? "first run" : "second run");
      EXPECT_EQ(outcomes[half + i].log, outcomes[i].log);
      EXPECT_EQ(outcomes[half + i].target, outcomes[i].target);
      EXPECT_EQ(outcomes[half + i].files, outcomes[i].files);
      EXPECT_EQ(outcomes[half + i].account, outcomes[i].account);
      EXPECT_EQ(outcomes[half + i].names, outcomes[i].names);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(GeneratedInstallations, Kept_Lookups, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Kept_Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wendro
