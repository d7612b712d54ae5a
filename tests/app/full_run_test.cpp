// Whole runs of the tool, source to target, on the sample installation that
// the demo also migrates (demo/*.sql): every target row and every run-log
// line compared with what the migration rules give.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "support/account_check.h"
#include "support/sample_run.h"
#include "support/test_env.h"

namespace wendro {
namespace {

namespace fs = std::filesystem;

const std::string kStartLine = "\n>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>Import gestartet:\n";
const std::string kEndLine = "\n<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<Import beendet:\n";
const char* kTransferFiles[] = {"Device.dat", "SldKopf.dat", "SldPos.dat", "TstKopf.dat", "TstPos.dat"};

// The settings of a data source of the test process's odbc.ini.
std::string Dsn_Settings(const std::string& base, const std::string& dsn) {
  const std::string marker = "[" + dsn + "]\n";
  const std::size_t start = base.find(marker) + marker.size();
  return base.substr(start, base.find("\n\n", start) - start + 1);
}

// An odbc.ini that adds the new system's own data source, pointing at db.
std::string Ini_With_New_System(const test::Backend& backend) {
  const std::string base = test::Read_File(test::Test_Dir() + "/odbc.ini");
  std::string section = "[QUORVALIS_ZC]\n";
  if (backend.postgres || test::Is_Mariadb_Dsn(backend.source_dsn)) {
    section += Dsn_Settings(base, backend.source_dsn);
  } else {
    section += "Driver=SQLite3\nDatabase=" + test::Sqlite_File(backend.source_dsn) + "\n";
  }
  const std::string path = test::Test_Dir() + "/odbc-new-system-" + backend.name + ".ini";
  test::Write_File(path, base + "\n" + section);
  return path;
}

using FullRun = test::Sample_Run_Test;
using test::Dump_Target;
using test::Log_Lines;

// A trigger that makes the target refuse to insert a row of table for which
// condition (on NEW) holds.
void Refuse_Rows(test::SqlSession& target, const std::string& target_dsn, const std::string& function,
                 const std::string& table, const std::string& condition) {
  if (target_dsn == "WPGTGT") {
    target.Exec("CREATE FUNCTION zcsystem." + function + "() RETURNS trigger LANGUAGE plpgsql AS "
                "$$ BEGIN IF " + condition + " THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$");
    target.Exec("CREATE TRIGGER " + function + " BEFORE INSERT ON " + table + " FOR EACH ROW EXECUTE FUNCTION zcsystem." +
                function + "()");
  } else if (test::Is_Mariadb_Dsn(target_dsn)) {
    target.Exec("CREATE TRIGGER " + function + " BEFORE INSERT ON " + table + " FOR EACH ROW BEGIN IF " + condition +
                " THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END");
  } else {
    target.Exec("CREATE TRIGGER " + function + " BEFORE INSERT ON " + table + " WHEN " + condition +
                " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
}

// A trigger that makes the target refuse to insert the terminal name.
void Refuse_Terminal(test::SqlSession& target, const std::string& target_dsn, const std::string& name) {
  Refuse_Rows(target, target_dsn, "refuse_" + name, "Zcs1140Trm", "NEW.TrmNam = '" + name + "'");
}

// Connections that a process drops without disconnecting a MariaDB server
// counts as aborted (and logs): the tool ends both of its own.
long Aborted_Clients(const test::Backend& backend) {
  long aborted = 0;
  for (const std::string& dsn : {backend.source_dsn, backend.target_dsn}) {
    if (test::Is_Mariadb_Dsn(dsn)) aborted += test::Mariadb_Status(dsn, "Aborted_clients");
  }
  return aborted;
}

TEST_P(FullRun, LegacySourceMigratesEverything) {
  test::Tool_Root root;
  const long aborted = Aborted_Clients(GetParam());
  const test::Tool_Result result = test::Run_Wendro(root, {GetParam().source_dsn, GetParam().target_dsn});
  EXPECT_EQ(Aborted_Clients(GetParam()), aborted);
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(root.Run_Log(), kStartLine +
                                "Saldotab. SALDO9 : keinem Terminal zugeordnet -> nicht übernehmen.\n"
                                "Tasttab. TAST07 : keinem Terminal zugeordnet -> nicht übernehmen.\n" +
                                kEndLine);
  for (const char* file : kTransferFiles) {
    EXPECT_EQ(test::Read_File(root.Work_File(file)), test::Read_File(test::Fixture_Path(std::string("full_run/") + file)))
        << file;
  }
  EXPECT_EQ(Dump_Target(GetParam().target_dsn), test::Read_File(test::Fixture_Path("full_run/target_rows.txt")));
  test::Expect_Account_Reconciles(root);
  EXPECT_EQ(test::Masked_Account(root), test::Read_File(test::Fixture_Path("full_run/account.txt")));
}

// A terminal that the target holds without a grid position is inserted in
// vain (logged), then updated in full with a new position; a missing target
// table is named line by line.
TEST_P(FullRun, ProvokedFailuresWriteExactlyTheirLines) {
  {
    test::SqlSession target(GetParam().target_dsn);
    target.Exec("INSERT INTO Zcs1140Trm (TrmNam, TrmTas) VALUES ('TOR2', 'ALT')");
    target.Exec("DROP TABLE Zcs112Tta");
  }
  test::Tool_Root root;
  const test::Tool_Result result = test::Run_Wendro(root, {GetParam().source_dsn, GetParam().target_dsn});
  EXPECT_EQ(result.exit_code, 0);

  const std::vector<std::string> lines = Log_Lines(root.Run_Log());
  const std::string insert_trm = "     sqlStmt : INSERT INTO Zcsystem.Zcs1140Trm";
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[1], ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>Import gestartet:");
  EXPECT_EQ(lines[2], "Saldotab. SALDO9 : keinem Terminal zugeordnet -> nicht übernehmen.");
  EXPECT_EQ(lines[3], "Tasttab. TAST07 : keinem Terminal zugeordnet -> nicht übernehmen.");
  EXPECT_EQ(lines[4].rfind("     SQL_Insert_Trm, ERROR: ", 0), 0u) << lines[4];
  EXPECT_EQ(lines[4].substr(lines[4].size() - 11), ", <message>");
  EXPECT_EQ(lines[5].substr(0, insert_trm.size()), insert_trm);
  // Five keys, two tenants: ten failed inserts, two lines each, then the
  // line that names the key and the tenant it did not arrive for.
  std::size_t key_failures = 0;
  for (std::size_t i = 6; i + 2 < lines.size(); ++i) {
    if (lines[i].rfind("     SQL_Insert_Zcs112Tta, ERROR: ", 0) == 0) {
      ++key_failures;
      EXPECT_EQ(lines[i + 1].rfind("     sqlStmt : INSERT INTO Zcsystem.Zcs112Tta", 0), 0u) << lines[i + 1];
      EXPECT_EQ(lines[i + 2].rfind("Tasttab. TAST0", 0), 0u) << lines[i + 2];
      EXPECT_NE(lines[i + 2].find(" Pos. "), std::string::npos) << lines[i + 2];
      EXPECT_NE(lines[i + 2].find(" Mandant 0"), std::string::npos) << lines[i + 2];
      EXPECT_EQ(lines[i + 2].substr(lines[i + 2].size() - 21), " : nicht übernommen.") << lines[i + 2];
    }
  }
  EXPECT_EQ(key_failures, 10u);
  EXPECT_EQ(lines.size(), 6u + 3 * key_failures + 2);
  EXPECT_EQ(lines[lines.size() - 1], "<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<Import beendet:");

  test::SqlSession target(GetParam().target_dsn);
  const auto tor2 = target.Query_Lines("SELECT TrmTas, TrmErf, TrmSei, TrmLiz FROM Zcs1140Trm WHERE TrmNam = 'TOR2'");
  ASSERT_EQ(tor2.size(), 1u);
  // The full update keeps the row's tenant columns (empty here) and gives it a position.
  EXPECT_EQ(tor2[0].substr(0, tor2[0].rfind('|')), "TAST02|ZCImport|1");
  test::Expect_Account_Reconciles(root);
}

// A terminal that the target refuses to insert, and that no update can
// reach because it is not there, did not arrive: the run says so, whichever
// way the driver reports the update that touched nothing.
TEST_P(FullRun, RefusedInsertNamesTheTerminal) {
  {
    test::SqlSession target(GetParam().target_dsn);
    Refuse_Terminal(target, GetParam().target_dsn, "TOR2");
  }
  test::Tool_Root root;
  const test::Tool_Result result = test::Run_Wendro(root, {GetParam().source_dsn, GetParam().target_dsn});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.console, "");
  const std::vector<std::string> lines = Log_Lines(root.Run_Log());
  ASSERT_EQ(lines.size(), 9u) << root.Run_Log();
  EXPECT_EQ(lines[2], "Saldotab. SALDO9 : keinem Terminal zugeordnet -> nicht übernehmen.");
  EXPECT_EQ(lines[3], "Tasttab. TAST07 : keinem Terminal zugeordnet -> nicht übernehmen.");
  EXPECT_EQ(lines[4].rfind("     SQL_Insert_Trm, ERROR: ", 0), 0u) << lines[4];
  EXPECT_EQ(lines[4].find("ERROR: 0,"), std::string::npos) << lines[4];
  EXPECT_EQ(lines[5].rfind("     sqlStmt : INSERT INTO Zcsystem.Zcs1140Trm", 0), 0u) << lines[5];
  EXPECT_EQ(lines[6], "Terminal TOR2 : nicht übernommen.");
  EXPECT_EQ(lines[8], "<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<Import beendet:");
  test::SqlSession target(GetParam().target_dsn);
  EXPECT_EQ(target.Query_Lines("SELECT TrmNam FROM Zcs1140Trm ORDER BY TrmNam"),
            (std::vector<std::string>{"AUSGABE", "HALLE1", "INFO", "KANTINE"}));
}

TEST_P(FullRun, NewSystemSourceTakesTerminalsOnly) {
  test::Tool_Root root;
  const std::string ini = Ini_With_New_System(GetParam());
  const test::Tool_Result result =
      test::Run_Wendro(root, {"quorvalis_zc", GetParam().target_dsn}, {"ODBCINI=" + ini});
  EXPECT_EQ(result.console,
            "Öffnen der Temporärdatei (Saldo Kopfsätze) fehlgeschlagen\n"
            "Öffnen der Temporärdatei (Tastatur Kopfsätze) fehlgeschlagen\n");
  EXPECT_EQ(result.exit_code, 90);
  EXPECT_EQ(root.Run_Log(), kStartLine + kEndLine);
  // First pass only: no Zcs114Tsm terminals, no balance or keyboard files.
  const std::string device = test::Read_File(root.Work_File("Device.dat"));
  EXPECT_EQ(device.find("ZCImport(Zcs114Tsm)"), std::string::npos);
  EXPECT_NE(device.find("TRM,HALLE1,"), std::string::npos);
  for (const char* file : {"SldKopf.dat", "SldPos.dat", "TstKopf.dat", "TstPos.dat"}) {
    EXPECT_FALSE(test::File_Exists(root.Work_File(file))) << file;
  }
  test::SqlSession target(GetParam().target_dsn);
  EXPECT_EQ(target.Query_Lines("SELECT TrmNam FROM Zcs1140Trm ORDER BY TrmNam"),
            (std::vector<std::string>{"HALLE1", "TOR2"}));
  EXPECT_TRUE(target.Query_Lines("SELECT MstNam FROM Zcs119Mst WHERE MstErf = 'ZCImport'").empty());
  test::Expect_Account_Reconciles(root);
  // The terminals and their readers are counted; the reader of the
  // Zcs114Tsm terminal has no terminal in this source. The tables this
  // source does not give are not counted, and no link is missing for them.
  EXPECT_EQ(test::Account_Row(root, "EXPORT", "Zcs401Zls"),
            (std::vector<std::string>{"Zcs401Zls", "Device.dat", "5", "5", "0", "0", "0", "0", "0", "6", "1"}));
  EXPECT_EQ(test::Account_Row(root, "EXPORT", "G2101SalLst"),
            (std::vector<std::string>{"G2101SalLst", "SldPos.dat", "0", "0", "0", "0", "0", "0", "0", "-", "-"}));
  const std::string account = test::Account(root);
  EXPECT_NE(account.find("\nNach Regel ausgelassen, kein Mangel: Zcs401Zls 1 Satz nie gelesen, Terminal nicht in der "
                         "Quelle\n"),
            std::string::npos)
      << account;
  EXPECT_EQ(account.find("Bestand nicht gezählt"), std::string::npos) << account;
}

TEST_P(FullRun, UnreachableTargetKeepsTheTransferFiles) {
  test::Tool_Root root;
  const test::Tool_Result result = test::Run_Wendro(root, {GetParam().source_dsn, "NOSUCHDSN"});
  EXPECT_EQ(result.console, "Datenbankverbindung fehlgeschlagen, Fehler: -1\n");
  EXPECT_EQ(result.exit_code, 255);
  EXPECT_EQ(root.Run_Log(), kStartLine +
                                "Saldotab. SALDO9 : keinem Terminal zugeordnet -> nicht übernehmen.\n"
                                "Tasttab. TAST07 : keinem Terminal zugeordnet -> nicht übernehmen.\n"
                                "Verbinden mit Ziel-Datenbank fehlgeschlagen, Fehler: -1\n");
  for (const char* file : kTransferFiles) {
    EXPECT_EQ(test::Read_File(root.Work_File(file)), test::Read_File(test::Fixture_Path(std::string("full_run/") + file)))
        << file;
  }
  test::Expect_Account_Reconciles(root);
}

// What a whole run leaves: run-log lines, transfer files, target rows, the
// account (times and data-source names masked) and the not-taken file.
struct Run_Outcome {
  std::vector<std::string> log;
  std::vector<std::string> files;
  std::string target;
  std::string account;
  std::string names;
};

Run_Outcome Run_Once(const test::Backend& backend, const std::string& target_dsn,
                     const std::vector<std::string>& env) {
  test::Tool_Root root;
  const test::Tool_Result result = test::Run_Wendro(root, {backend.source_dsn, target_dsn}, env);
  EXPECT_EQ(result.exit_code, 0) << result.console;
  EXPECT_EQ(result.console, "");
  Run_Outcome outcome{Log_Lines(root.Run_Log()), {}, Dump_Target(backend.target_dsn), test::Masked_Account(root), {}};
  for (const char* file : kTransferFiles) outcome.files.push_back(test::Read_File(root.Work_File(file)));
  outcome.names = test::Read_File(root.Root() + "/Quorvalis_php/log/WendroRun#NichtUebernommen.txt");
  test::Expect_Account_Reconciles(root);
  return outcome;
}

// The target's rows committed in batches, of two rows and of the default
// size (every phase of the sample in one), give the run of one commit per
// row: without faults, and with statements that fail inside a batch — a
// terminal the target holds without a grid position (its insert fails
// before its full update), a reader that is there already (its insert fails
// silently before its update), a trigger that refuses one terminal amid
// its neighbours, and triggers that refuse a key and a balance position amid
// the rows their statement carries (the statement is done again row by
// row). On PostgreSQL also with the driver's protocols that roll
// back the whole transaction on an error (7.4-1) or leave it aborted (7.4-0);
// on a SQLite target also with refusals that roll back the whole transaction
// (a trigger's RAISE(ROLLBACK) on that terminal and on every balance head of
// a tenant), which SQLite reports as it reports the others.
TEST_P(FullRun, BatchesGiveTheRunOfOneCommitPerRow) {
  const std::string base = test::Read_File(test::Test_Dir() + "/odbc.ini");
  std::string ini = base;
  std::vector<std::string> target_dsns = {GetParam().target_dsn};
  if (GetParam().postgres) {
    for (const char* protocol : {"7.4-1", "7.4-0"}) {
      const std::string dsn = std::string("WPGTGTPROTO") + protocol[4];
      ini += "\n[" + dsn + "]\n" + Dsn_Settings(base, GetParam().target_dsn) + "Protocol=" + protocol + "\n";
      target_dsns.push_back(dsn);
    }
  }
  const std::string ini_path = test::Test_Dir() + "/odbc-protocols.ini";
  test::Write_File(ini_path, ini);

  enum class Faults { None, Refusals, Rollbacks };
  for (const Faults faults : {Faults::None, Faults::Refusals, Faults::Rollbacks}) {
    if (faults == Faults::Rollbacks && GetParam().target_dsn != "WTGT") continue;
    const auto prepare = [&] {
      Fresh_Installation();
      if (faults == Faults::None) return;
      test::SqlSession target(GetParam().target_dsn);
      target.Exec("INSERT INTO Zcs1140Trm (TrmNam, TrmTas) VALUES ('TOR2', 'ALT')");
      target.Exec("INSERT INTO Zcs401Zls (ZlsTrm, ZlsLes, ZlsTxt) VALUES ('HALLE1', '1', 'alt')");
      if (faults == Faults::Refusals) {
        Refuse_Terminal(target, GetParam().target_dsn, "AUSGABE");
        // Rows in the middle of the statements that carry several keys and
        // positions at a time.
        Refuse_Rows(target, GetParam().target_dsn, "refuse_key", "Zcs112Tta",
                    "NEW.TtaNum = 'TAST01' AND NEW.TtaPos = '2' AND NEW.TtaMnd = '1'");
        Refuse_Rows(target, GetParam().target_dsn, "refuse_position", "Zcs119Msd",
                    "NEW.MsdLfd = '2' AND NEW.MsdMnd = '2'");
        return;
      }
      target.Exec("CREATE TRIGGER refuse_AUSGABE BEFORE INSERT ON Zcs1140Trm WHEN NEW.TrmNam = 'AUSGABE' "
                  "BEGIN SELECT RAISE(ROLLBACK, 'refused'); END");
      target.Exec("CREATE TRIGGER refuse_tenant_2 BEFORE INSERT ON Zcs119Mst WHEN NEW.MstMnd = '2' "
                  "BEGIN SELECT RAISE(ROLLBACK, 'refused'); END");
    };
    prepare();
    const Run_Outcome one_by_one = Run_Once(GetParam(), GetParam().target_dsn, {"WENDRO_BATCH=1"});
    if (faults != Faults::None) {
      EXPECT_NE(std::find(one_by_one.log.begin(), one_by_one.log.end(), "Terminal AUSGABE : nicht übernommen."),
                one_by_one.log.end());
    }
    if (faults == Faults::Refusals) {
      for (const char* named : {"Tasttab. TAST01 Pos. 2 Mandant 01000/1 : nicht übernommen.",
                                "Saldotab. SALDO2 Pos. 2 Mandant 02000/2 : nicht übernommen."}) {
        EXPECT_NE(std::find(one_by_one.log.begin(), one_by_one.log.end(), named), one_by_one.log.end()) << named;
      }
    }
    if (faults == Faults::Rollbacks) {
      EXPECT_NE(std::find(one_by_one.log.begin(), one_by_one.log.end(),
                          "Saldotab. SALDO2 Mandant 02000/2 : nicht übernommen."),
                one_by_one.log.end());
    }
    for (const std::string& dsn : target_dsns) {
      for (const char* batch : {"WENDRO_BATCH=2", "WENDRO_BATCH="}) {
        SCOPED_TRACE(std::string(faults == Faults::None        ? ""
                                 : faults == Faults::Refusals ? "with faults, "
                                                              : "with refusals that roll back, ") +
                     dsn + " " + batch);
        prepare();
        const Run_Outcome batched = Run_Once(GetParam(), dsn, {batch, "ODBCINI=" + ini_path});
        EXPECT_EQ(batched.log, one_by_one.log);
        EXPECT_EQ(batched.files, one_by_one.files);
        EXPECT_EQ(batched.target, one_by_one.target);
        EXPECT_EQ(batched.account, one_by_one.account);
        EXPECT_EQ(batched.names, one_by_one.names);
      }
    }
  }
}

// The balance positions and keyboard tables without their unique keys and
// indexes: the check reads each of them once (on SQLite, by a handful of
// table numbers per query elsewhere), and the run ends as on the target with
// its keys, a key that a trigger changed and a position that a trigger
// dropped (on MariaDB, whose trigger cannot drop the row it inserts, moved
// to a tenant the run does not know) found alike; only the missing keys are
// named besides.
TEST_P(FullRun, TargetWithoutItsKeysIsCheckedAsTheOneWithThem) {
  const std::string dsn = GetParam().target_dsn;
  const auto prepare = [&](bool keys) {
    Fresh_Installation();
    test::SqlSession target(dsn);
    if (!keys) {
      for (const char* table : {"Zcs119Msd", "Zcs110Ttb", "Zcs112Tta"}) {
        std::string ddl = test::Schema_Statements(target.Server(), "target", table);
        ddl.erase(ddl.find(';'));  // the CREATE TABLE, its CREATE INDEX statements left out
        const std::size_t key = ddl.find(",\n  CONSTRAINT");
        ddl.erase(key, ddl.find("\n)", key) - key);
        // The sample's own rows kept.
        const std::string kept = std::string(table) + "_Kept";
        target.Exec("CREATE TABLE " + kept + " AS SELECT * FROM " + table);
        target.Exec(std::string("DROP TABLE ") + table);
        target.Exec(ddl);
        target.Exec("INSERT INTO " + std::string(table) + " SELECT * FROM " + kept);
        target.Exec("DROP TABLE " + kept);
      }
    }
    if (dsn == "WPGTGT") {
      target.Exec("CREATE FUNCTION zcsystem.change_key() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                  "IF NEW.ttatxt = 'Tagesgericht' AND NEW.ttamnd = '2' THEN NEW.ttatxt := 'anders'; END IF; "
                  "RETURN NEW; END $$");
      target.Exec("CREATE TRIGGER change_key BEFORE INSERT ON Zcs112Tta FOR EACH ROW EXECUTE FUNCTION "
                  "zcsystem.change_key()");
      target.Exec("CREATE FUNCTION zcsystem.drop_position() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                  "IF NEW.msdlfd = '2' AND NEW.msdmnd = '2' THEN RETURN NULL; END IF; RETURN NEW; END $$");
      target.Exec("CREATE TRIGGER drop_position BEFORE INSERT ON Zcs119Msd FOR EACH ROW EXECUTE FUNCTION "
                  "zcsystem.drop_position()");
    } else if (test::Is_Mariadb_Dsn(dsn)) {
      target.Exec("CREATE TRIGGER change_key BEFORE INSERT ON Zcs112Tta FOR EACH ROW SET NEW.TtaTxt = "
                  "IF(NEW.TtaTxt = 'Tagesgericht' AND NEW.TtaMnd = '2', 'anders', NEW.TtaTxt)");
      target.Exec("CREATE TRIGGER drop_position BEFORE INSERT ON Zcs119Msd FOR EACH ROW SET NEW.MsdMnd = "
                  "IF(NEW.MsdLfd = '2' AND NEW.MsdMnd = '2', '9', NEW.MsdMnd)");
    } else {
      target.Exec("CREATE TRIGGER change_key AFTER INSERT ON Zcs112Tta WHEN NEW.TtaTxt = 'Tagesgericht' AND "
                  "NEW.TtaMnd = '2' BEGIN UPDATE Zcs112Tta SET TtaTxt = 'anders' WHERE rowid = NEW.rowid; END");
      target.Exec("CREATE TRIGGER drop_position AFTER INSERT ON Zcs119Msd WHEN NEW.MsdLfd = '2' AND "
                  "NEW.MsdMnd = '2' BEGIN DELETE FROM Zcs119Msd WHERE rowid = NEW.rowid; END");
    }
  };
  prepare(true);
  const Run_Outcome keyed = Run_Once(GetParam(), dsn, {});
  EXPECT_NE(keyed.account.find("(Satz fehlt)"), std::string::npos) << keyed.account;
  EXPECT_NE(keyed.account.find("anders"), std::string::npos) << keyed.account;
  prepare(false);
  Run_Outcome unkeyed = Run_Once(GetParam(), dsn, {});
  std::erase_if(unkeyed.log, [](const std::string& line) { return line.rfind("Zieltabelle ", 0) == 0; });
  const std::size_t named = unkeyed.account.find("ZIELSCHLÜSSEL FEHLEN\n");
  ASSERT_NE(named, std::string::npos) << unkeyed.account;
  unkeyed.account.erase(named, unkeyed.account.find("\n\n", named) + 2 - named);
  EXPECT_EQ(unkeyed.log, keyed.log);
  EXPECT_EQ(unkeyed.files, keyed.files);
  EXPECT_EQ(unkeyed.target, keyed.target);
  EXPECT_EQ(unkeyed.account, keyed.account);
  EXPECT_EQ(unkeyed.names, keyed.names);
}

INSTANTIATE_TEST_SUITE_P(Drivers, FullRun, testing::ValuesIn(test::Whole_Run_Backends()), test::Backend_Name);

}  // namespace
}  // namespace wendro
