// The read-back check after the imports: what the statements' results cannot
// show (a trigger that changes or cuts a value, two keys that a
// case-insensitive collation merges) is found, with its key and both values.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "verify/read_back.h"
#include "balances/balances.h"
#include "db/catalog.h"
#include "db/existing_row.h"
#include "keyboards/keyboards.h"
#include "log/account.h"
#include "log/account_file.h"
#include "support/test_env.h"
#include "terminals/grid.h"
#include "terminals/terminals.h"

namespace wendro {
namespace {

namespace account = log::account;

const char* kTransferFiles[] = {"Device.dat", "SldKopf.dat", "SldPos.dat", "TstKopf.dat", "TstPos.dat"};

class ReadBack : public test::Target_Test {
 protected:
  void SetUp() override {
    test::Target_Test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    session_->Exec("INSERT INTO ZCS112MND (MNDLIZ, MNDNUM, MNDSCH) VALUES ('01000', '1', 'QUORVALIS')");
    session_->Exec("INSERT INTO ZCS112MND (MNDLIZ, MNDNUM, MNDSCH) VALUES ('02000', '2', 'WERK2')");
    for (const char* file : kTransferFiles) {
      test::Write_File(root_.Work_File(file), test::Read_File(test::Fixture_Path(std::string("full_run/") + file)));
    }
  }

  // A trigger on table: PostgreSQL runs pg_body on the row about to be
  // inserted, SQLite the statement sqlite_update, whose WHERE clause ends
  // with an AND, on the row just inserted.
  void Trigger(const std::string& table, const std::string& pg_body, const std::string& sqlite_update) {
    if (GetParam().postgres) {
      session_->Exec("CREATE FUNCTION zcsystem.change_" + table + "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN " +
                     pg_body + " RETURN NEW; END $$");
      session_->Exec("CREATE TRIGGER change BEFORE INSERT ON " + table + " FOR EACH ROW EXECUTE FUNCTION zcsystem.change_" +
                     table + "()");
    } else {
      session_->Exec("CREATE TRIGGER change_" + table + " AFTER INSERT ON " + table + " BEGIN " + sqlite_update +
                     " rowid = NEW.rowid; END");
    }
  }

  // The keyboard keys without their unique key, as a target may have them:
  // then nothing refuses a second write of one key.
  void Keys_Without_Unique_Key() { Without_Keys("Zcs112Tta"); }

  // The table made anew without its unique key and its indexes.
  void Without_Keys(const std::string& table) {
    std::string ddl = test::Schema_Statements(session_->Server(), "target", table);
    ddl.erase(ddl.find(';'));  // the CREATE TABLE, the CREATE INDEX statements after it left out
    const std::size_t key = ddl.find(",\n  CONSTRAINT");
    ddl.erase(key, ddl.find("\n)", key) - key);
    session_->Exec("DROP TABLE " + table);
    session_->Exec(ddl);
  }

  // Changes the first from in a transfer file of the run into to.
  void Replace_In_File(const char* name, const std::string& from, const std::string& to) {
    const std::string file = root_.Work_File(name);
    std::string lines = test::Read_File(file);
    lines.replace(lines.find(from), from.size(), to);
    test::Write_File(file, lines);
  }

  // The imports of the run, then the check; the differences as
  // "table|tenant|key|column|written|found".
  std::vector<std::string> Import_And_Check() {
    test::Scoped_Cwd cwd(root_.Work());
    terminals::Grid_Search grid;
    static_cast<void>(terminals::Import_Trm(grid));
    static_cast<void>(balances::Import_Saldo());
    static_cast<void>(keyboards::Import_Tastatur());
    verify::Check_Written_Rows();
    std::vector<std::string> lines;
    for (const account::Difference& d : account::Check().listed) {
      lines.push_back(std::string(account::Target_Name(d.table)) + "|" + d.tenant + "|" + d.key + "|" + d.column +
                      "|" + d.written + "|" + d.found);
    }
    return lines;
  }

  // The keyboard file's first key written once more, beside its first write
  // or (apart) after the other tables' keys, into a table without its unique
  // key, where a trigger keeps the later row of the two.
  void Key_Written_Twice_Kept_Once(bool apart) {
    Keys_Without_Unique_Key();
    const std::string file = root_.Work_File("TstPos.dat");
    const std::string lines = test::Read_File(file);
    const std::string first = lines.substr(0, lines.find('\n') + 1);
    ASSERT_EQ(lines.substr(lines.rfind('\n', lines.size() - 2) + 1).rfind(first.substr(0, 7), 0), std::string::npos)
        << "the file's last key is of another table";
    test::Write_File(file, apart ? lines + first : first + lines);
    Trigger("Zcs112Tta",
            "DELETE FROM zcsystem.zcs112tta WHERE ttanum = NEW.ttanum AND ttapos = NEW.ttapos AND ttamnd = NEW.ttamnd;",
            "DELETE FROM Zcs112Tta WHERE rowid IN (SELECT rowid FROM Zcs112Tta WHERE TtaNum = NEW.TtaNum AND "
            "TtaPos = NEW.TtaPos AND TtaMnd = NEW.TtaMnd AND rowid < NEW.rowid) AND NOT");
    EXPECT_EQ(Import_And_Check(), (std::vector<std::string>{"Zcs112Tta|01000/1|TAST01/1/1|||",
                                                            "Zcs112Tta|02000/2|TAST01/1/1|||"}));
    EXPECT_EQ(account::Check().missing, 2);
    EXPECT_EQ(account::Check().extra, 0);
  }

  void Changed_Positions_Of_A_Large_Balance_Table();
  void Changed_Keys_In_Two_Keyboard_Tables();
  void Row_Beyond_The_Written_Ones();

  // A key of the second tenant's second keyboard table gone after its
  // insert: it is missing.
  void Key_Deleted_After_Its_Insert() {
    Trigger("Zcs112Tta", "IF NEW.ttatxt = 'Kommen' AND NEW.ttamnd = '2' THEN RETURN NULL; END IF;",
            "DELETE FROM Zcs112Tta WHERE NEW.TtaTxt = 'Kommen' AND NEW.TtaMnd = '2' AND");
    EXPECT_EQ(Import_And_Check(), std::vector<std::string>{"Zcs112Tta|02000/2|TAST02/0/1|||"});
    EXPECT_EQ(account::Check().missing, 1);
    EXPECT_EQ(account::Check().checked, 5 + 6 + 2 * (1 + 3 + 3 + 5));
  }

  // A row the run did not write under a keyboard table's name that differs
  // from a written one only in letter case: these servers compare names by
  // their bytes, so it is none of the run's.
  void Row_Under_A_Name_In_Other_Letter_Case() {
    session_->Exec("INSERT INTO Zcs112Tta (TtaNum, TtaMnu, TtaPos, TtaTxt, TtaLiz, TtaMnd) VALUES ('tast01', '1', '2', "
                   "'alt', '02000', '2')");
    EXPECT_TRUE(Import_And_Check().empty());
    EXPECT_EQ(account::Check().extra, 0);
    EXPECT_EQ(account::Check().checked, 5 + 6 + 2 * (1 + 3 + 3 + 5));
  }

  test::Tool_Root root_;
};

TEST_P(ReadBack, SampleInstallationReadsBackAsWritten) {
  EXPECT_TRUE(Import_And_Check().empty());
  // 5 terminals, 6 readers; 1 balance table with 3 positions, 3 keyboard
  // tables with 5 keys, each for 2 tenants.
  EXPECT_EQ(account::Check().checked, 5 + 6 + 2 * (1 + 3 + 3 + 5));
  EXPECT_EQ(account::Check().missing, 0);
  EXPECT_FALSE(account::Check().broken);
  EXPECT_EQ(account::Journal_Size(), 0);
}

TEST_P(ReadBack, TriggerThatChangesAValueOnInsert) {
  Trigger("Zcs1140Trm", "IF NEW.trmnam = 'HALLE1' THEN NEW.trmtxt := upper(NEW.trmtxt); END IF;",
          "UPDATE Zcs1140Trm SET TrmTxt = upper(TrmTxt) WHERE NEW.TrmNam = 'HALLE1' AND");
  EXPECT_EQ(Import_And_Check(),
            std::vector<std::string>{"Zcs1140Trm||HALLE1|TrmTxt|Terminal Halle 1 Eingang|TERMINAL HALLE 1 EINGANG"});
  EXPECT_EQ(account::Check().differing, 1);
}

// One tenant's copy of a key is cut; the other tenant's copy reads back
// whole.
TEST_P(ReadBack, TriggerThatCutsAValueSilently) {
  Trigger("Zcs112Tta", "IF NEW.ttamnd = '2' THEN NEW.ttatxt := substr(NEW.ttatxt, 1, 10); END IF;",
          "UPDATE Zcs112Tta SET TtaTxt = substr(TtaTxt, 1, 10) WHERE NEW.TtaMnd = '2' AND");
  EXPECT_EQ(Import_And_Check(), (std::vector<std::string>{
                                    "Zcs112Tta|02000/2|TAST01/1/1|TtaTxt|Tagesgericht|Tagesgeric",
                                    "Zcs112Tta|02000/2|TAST01/1/2|TtaTxt|Vegetarisches Menue mit Salat|Vegetarisc",
                                }));
}

// The positions of a balance table are read back together, each by its own
// key; a changed one among them is found, the others agree.
TEST_P(ReadBack, ChangedPositionAmongItsTablesPositions) {
  Trigger("Zcs119Msd", "IF NEW.msdlfd = '2' AND NEW.msdmnd = '2' THEN NEW.msdanz := '9'; END IF;",
          "UPDATE Zcs119Msd SET MsdAnz = '9' WHERE NEW.MsdLfd = '2' AND NEW.MsdMnd = '2' AND");
  EXPECT_EQ(Import_And_Check(), std::vector<std::string>{"Zcs119Msd|02000/2|SALDO2/2|MsdAnz|1|9"});
  EXPECT_EQ(account::Check().differing, 1);
}

// A balance table of 300 positions for 2 tenants takes many queries to read
// back: a change is found at either end.
TEST_P(ReadBack, ChangedPositionsOfALargeBalanceTable) { Changed_Positions_Of_A_Large_Balance_Table(); }

void ReadBack::Changed_Positions_Of_A_Large_Balance_Table() {
  std::string positions;
  for (int n = 1; n <= 300; ++n) {
    positions += "SALDO2," + std::to_string(n) + ",1," + std::to_string(n) + ",1,2019-03-01 08:00:00,ZCImport,1,,,\n";
  }
  test::Write_File(root_.Work_File("SldPos.dat"), positions);
  Trigger("Zcs119Msd",
          "IF (NEW.msdlfd = '7' AND NEW.msdmnd = '2') OR (NEW.msdlfd = '290' AND NEW.msdmnd = '1') THEN "
          "NEW.msdanz := '9'; END IF;",
          "UPDATE Zcs119Msd SET MsdAnz = '9' WHERE ((NEW.MsdLfd = '7' AND NEW.MsdMnd = '2') OR "
          "(NEW.MsdLfd = '290' AND NEW.MsdMnd = '1')) AND");
  EXPECT_EQ(Import_And_Check(), (std::vector<std::string>{"Zcs119Msd|02000/2|SALDO2/7|MsdAnz|1|9",
                                                          "Zcs119Msd|01000/1|SALDO2/290|MsdAnz|1|9"}));
  EXPECT_EQ(account::Check().checked, 5 + 6 + 2 * (1 + 300 + 3 + 5));
  EXPECT_EQ(account::Check().differing, 2);
  EXPECT_EQ(account::Check().missing, 0);
}

// Two menus of a keyboard table use the same position: both rows are
// written and both are read back. A change to the first is listed against
// it, not against the other menu's row under the same key.
TEST_P(ReadBack, KeysOfTwoMenusOnOnePosition) {
  const std::string file = root_.Work_File("TstPos.dat");
  test::Write_File(file, test::Read_File(file) +
                             "TAST02,3672-001,1,K1,B01,1,Pause,3,Z,2019-03-01 08:05:00,ZCImport,,,,,,,,,,,,,,3,0,\n");
  Trigger("Zcs112Tta", "IF NEW.ttatxt = 'Kommen' THEN NEW.ttadnc := '7'; END IF;",
          "UPDATE Zcs112Tta SET TtaDnc = '7' WHERE NEW.TtaTxt = 'Kommen' AND");
  EXPECT_EQ(Import_And_Check(), (std::vector<std::string>{
                                    "Zcs112Tta|01000/1|TAST02/0/1|TtaDnc|1|7",
                                    "Zcs112Tta|02000/2|TAST02/0/1|TtaDnc|1|7",
                                }));
  EXPECT_EQ(account::Check().checked, 5 + 6 + 2 * (1 + 3 + 3 + 6));
}

// A row that is gone when the check reads it back is counted missing.
TEST_P(ReadBack, RowDeletedAfterItsInsertIsMissing) {
  Trigger("Zcs401Zls", "IF NEW.zlstrm = 'TOR2' THEN RETURN NULL; END IF;",
          "DELETE FROM Zcs401Zls WHERE NEW.ZlsTrm = 'TOR2' AND");
  EXPECT_EQ(Import_And_Check(), std::vector<std::string>{"Zcs401Zls||TOR2/1|||"});
  EXPECT_EQ(account::Check().missing, 1);
}

// A key without a position was written with the position NULL: it is found
// by IS NULL and compared like any other, beside the rows found in batches.
TEST_P(ReadBack, KeyWrittenWithoutItsPosition) {
  const std::string file = root_.Work_File("TstPos.dat");
  std::string items = test::Read_File(file);
  const std::string item = "K2,B02,2,Gehen";
  ASSERT_NE(items.find(item), std::string::npos);
  items.replace(items.find(item), item.size(), "K2,B02,,Gehen");
  test::Write_File(file, items);
  Trigger("Zcs112Tta", "IF NEW.ttapos IS NULL THEN NEW.ttatxt := upper(NEW.ttatxt); END IF;",
          "UPDATE Zcs112Tta SET TtaTxt = upper(TtaTxt) WHERE NEW.TtaPos IS NULL AND");
  EXPECT_EQ(Import_And_Check(), (std::vector<std::string>{
                                    "Zcs112Tta|01000/1|TAST02/0/|TtaTxt|Gehen|GEHEN",
                                    "Zcs112Tta|02000/2|TAST02/0/|TtaTxt|Gehen|GEHEN",
                                }));
  EXPECT_EQ(account::Check().checked, 5 + 6 + 2 * (1 + 3 + 3 + 5));
  EXPECT_EQ(account::Check().missing, 0);
}

// A terminal first inserted whole and then, from the terminal-type table,
// given only its tables: the row is expected as both writes leave it, so a
// change to a column only the first write set is found.
TEST_P(ReadBack, FullWriteThenPartialWriteAreCheckedTogether) {
  const std::string file = root_.Work_File("Device.dat");
  std::string lines = test::Read_File(file);
  std::string again = lines.substr(0, lines.find('\n') + 1);
  again.replace(again.find("TAST01"), 6, "TAST02");
  test::Write_File(file, lines + again);
  Trigger("Zcs1140Trm", "IF NEW.trmnam = 'HALLE1' THEN NEW.trmtxt := upper(NEW.trmtxt); END IF;",
          "UPDATE Zcs1140Trm SET TrmTxt = upper(TrmTxt) WHERE NEW.TrmNam = 'HALLE1' AND");
  EXPECT_EQ(Import_And_Check(),
            std::vector<std::string>{"Zcs1140Trm||HALLE1|TrmTxt|Terminal Halle 1 Eingang|TERMINAL HALLE 1 EINGANG"});
  EXPECT_EQ(session_->Query_Lines("SELECT TrmTas FROM Zcs1140Trm WHERE TrmNam = 'HALLE1'"),
            std::vector<std::string>{"TAST02"});
}

// Keys that differ by a trailing blank are two rows on these servers: each
// is read back by its own bytes, and a change to the first is found.
TEST_P(ReadBack, KeysThatDifferByATrailingBlankAreRowsOfTheirOwn) {
  const std::string file = root_.Work_File("Device.dat");
  const std::string lines = test::Read_File(file);
  std::string first = lines.substr(0, lines.find('\n') + 1);
  first.replace(first.find("HALLE1"), 6, "T1");
  std::string second = first;
  second.replace(second.find("T1"), 2, "T1 ");
  test::Write_File(file, lines + first + second);
  Trigger("Zcs1140Trm", "IF NEW.trmnam = 'T1' THEN NEW.trmtxt := 'anders'; END IF;",
          "UPDATE Zcs1140Trm SET TrmTxt = 'anders' WHERE NEW.TrmNam = 'T1' AND");
  EXPECT_EQ(Import_And_Check(), std::vector<std::string>{"Zcs1140Trm||T1|TrmTxt|Terminal Halle 1 Eingang|anders"});
  EXPECT_EQ(session_->Query_Lines("SELECT COUNT(*) FROM Zcs1140Trm WHERE TrmNam LIKE 'T1%'"),
            std::vector<std::string>{"2"});
}

// A key that the source holds twice, written twice into a table without a
// unique key, where the target keeps one row of the two: that row satisfies
// one write, the other is missing for each tenant.
TEST_P(ReadBack, OneRowSatisfiesOneWriteOnly) { Key_Written_Twice_Kept_Once(false); }

// Likewise when the two writes stand in two parts of the table's lines,
// another table's keys between them: the table's writes are matched
// together wherever they stand.
TEST_P(ReadBack, OneRowSatisfiesOneWriteOfTwoPartsOfATable) { Key_Written_Twice_Kept_Once(true); }

// A row the run did not write, under a key it wrote (in a table without its
// unique key, which would refuse the run's row), is counted and listed.
TEST_P(ReadBack, RowBeyondTheWrittenOnesUnderAWrittenKey) { Row_Beyond_The_Written_Ones(); }

void ReadBack::Row_Beyond_The_Written_Ones() {
  Keys_Without_Unique_Key();
  session_->Exec("INSERT INTO Zcs112Tta (TtaNum, TtaMnu, TtaPos, TtaTxt, TtaLiz, TtaMnd) VALUES ('TAST01', '1', '2', "
                 "'alt', '02000', '2')");
  EXPECT_EQ(Import_And_Check(), std::vector<std::string>{"Zcs112Tta|02000/2|TAST01/1/2|||"});
  EXPECT_EQ(account::Check().extra, 1);
  EXPECT_EQ(account::Check().missing, 0);
  EXPECT_NE(log::Account_Text().find("TAST01/1/2                               (Satz zusätzlich)\n"),
            std::string::npos);
}

// In a text column "007" and "7" are different texts.
TEST_P(ReadBack, DigitsInATextColumnCompareAsText) {
  Replace_In_File("TstPos.dat", "Tagesgericht", "007");
  Trigger("Zcs112Tta", "IF NEW.ttatxt = '007' THEN NEW.ttatxt := '7'; END IF;",
          "UPDATE Zcs112Tta SET TtaTxt = '7' WHERE NEW.TtaTxt = '007' AND");
  EXPECT_EQ(Import_And_Check(), (std::vector<std::string>{"Zcs112Tta|01000/1|TAST01/1/1|TtaTxt|007|7",
                                                          "Zcs112Tta|02000/2|TAST01/1/1|TtaTxt|007|7"}));
}

// A keyboard table with a changed key is compared column by column; the
// next table's keys are still compared with what was written for each
// tenant, and the second tenant's changed key there is found too.
TEST_P(ReadBack, ChangedKeysInTwoKeyboardTables) { Changed_Keys_In_Two_Keyboard_Tables(); }

void ReadBack::Changed_Keys_In_Two_Keyboard_Tables() {
  Trigger("Zcs112Tta",
          "IF NEW.ttatxt = 'Tagesgericht' OR (NEW.ttatxt = 'Kommen' AND NEW.ttamnd = '2') THEN "
          "NEW.ttatxt := NEW.ttatxt || 'x'; END IF;",
          "UPDATE Zcs112Tta SET TtaTxt = TtaTxt || 'x' WHERE (NEW.TtaTxt = 'Tagesgericht' OR "
          "(NEW.TtaTxt = 'Kommen' AND NEW.TtaMnd = '2')) AND");
  EXPECT_EQ(Import_And_Check(), (std::vector<std::string>{
                                    "Zcs112Tta|01000/1|TAST01/1/1|TtaTxt|Tagesgericht|Tagesgerichtx",
                                    "Zcs112Tta|02000/2|TAST01/1/1|TtaTxt|Tagesgericht|Tagesgerichtx",
                                    "Zcs112Tta|02000/2|TAST02/0/1|TtaTxt|Kommen|Kommenx"}));
}

// Where rows come back packed into one JSON array, quotes, backslashes,
// brackets, escapes and the word null are what the text is made of: values
// that hold them read back as written, and a value changed into them shows
// as the server holds it.
TEST_P(ReadBack, ValuesThatHoldTheMarkersOfAPackedRow) {
  Replace_In_File("Device.dat", "Terminal Halle 1 Eingang", "Halle \"1\"\\]null\\u0041");
  Trigger("Zcs1140Trm", "IF NEW.trmnam = 'TOR2' THEN NEW.trmtxt := 'null\",\\u0041\\]' || chr(9) || 'x'; END IF;",
          "UPDATE Zcs1140Trm SET TrmTxt = 'null\",\\u0041\\]' || char(9) || 'x' WHERE NEW.TrmNam = 'TOR2' AND");
  EXPECT_EQ(Import_And_Check(),
            std::vector<std::string>{"Zcs1140Trm||TOR2|TrmTxt|Zutritt Tor 2|null\",\\u0041\\]\tx"});
  EXPECT_EQ(account::Check().differing, 1);
}

// Every column a write sets is compared: the constant protocol of a reader,
// and a grid place that the target gave (a page that is no small number).
TEST_P(ReadBack, ColumnsTheStatementSetsBesideTheLine) {
  Trigger("Zcs401Zls", "IF NEW.zlstrm = 'TOR2' THEN NEW.zlspro := 4; END IF;",
          "UPDATE Zcs401Zls SET ZlsPro = 4 WHERE NEW.ZlsTrm = 'TOR2' AND");
  session_->Exec("INSERT INTO Zcs401Zls (ZlsTrm, ZlsLes, ZlsSei, ZlsSpa, ZlsZei) VALUES ('KANTINE', '1', -5, 1, 0)");
  if (GetParam().postgres) {
    session_->Exec("CREATE FUNCTION zcsystem.move_reader() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                   "NEW.zlssei := 7; RETURN NEW; END $$");
    session_->Exec("CREATE TRIGGER move BEFORE UPDATE ON Zcs401Zls FOR EACH ROW WHEN (NEW.zlstrm = 'KANTINE') "
                   "EXECUTE FUNCTION zcsystem.move_reader()");
  } else {
    session_->Exec("CREATE TRIGGER move AFTER UPDATE ON Zcs401Zls WHEN NEW.ZlsTrm = 'KANTINE' AND NEW.ZlsSei <> 7 "
                   "BEGIN UPDATE Zcs401Zls SET ZlsSei = 7 WHERE rowid = NEW.rowid; END");
  }
  EXPECT_EQ(Import_And_Check(), (std::vector<std::string>{"Zcs401Zls||TOR2/1|ZlsPro|3|4",
                                                          "Zcs401Zls||KANTINE/1|ZlsSei|-5|7"}));
  EXPECT_EQ(account::Check().differing, 2);
}

TEST_P(ReadBack, KeyDeletedAfterItsInsertIsMissing) { Key_Deleted_After_Its_Insert(); }
TEST_P(ReadBack, RowUnderANameInOtherLetterCase) { Row_Under_A_Name_In_Other_Letter_Case(); }

INSTANTIATE_TEST_SUITE_P(Drivers, ReadBack, testing::ValuesIn(test::All_Backends()), test::Backend_Name);

// The balance positions and keyboard tables without their unique keys and
// indexes, as the catalog shows them to the check, which then reads each of
// them once on SQLite instead of once per balance or keyboard table: every
// verdict is the one of the target with its keys.
class ReadBackWithoutIndexes : public ReadBack {
 protected:
  void SetUp() override {
    ReadBack::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* table : {"Zcs119Msd", "Zcs110Ttb", "Zcs112Tta"}) {
      Without_Keys(table);
      db::Know_Target_Table(table, db::Describe_Table("ZCSYSTEM", table));
    }
  }
};

TEST_P(ReadBackWithoutIndexes, SampleInstallationReadsBackAsWritten) {
  EXPECT_TRUE(Import_And_Check().empty());
  EXPECT_EQ(account::Check().checked, 5 + 6 + 2 * (1 + 3 + 3 + 5));
  EXPECT_FALSE(account::Check().broken);
}
TEST_P(ReadBackWithoutIndexes, ChangedPositionsOfALargeBalanceTable) { Changed_Positions_Of_A_Large_Balance_Table(); }
TEST_P(ReadBackWithoutIndexes, ChangedKeysInTwoKeyboardTables) { Changed_Keys_In_Two_Keyboard_Tables(); }
TEST_P(ReadBackWithoutIndexes, KeyDeletedAfterItsInsertIsMissing) { Key_Deleted_After_Its_Insert(); }
TEST_P(ReadBackWithoutIndexes, OneRowSatisfiesOneWriteOfTwoPartsOfATable) { Key_Written_Twice_Kept_Once(true); }
TEST_P(ReadBackWithoutIndexes, RowBeyondTheWrittenOnesUnderAWrittenKey) { Row_Beyond_The_Written_Ones(); }
TEST_P(ReadBackWithoutIndexes, RowUnderANameInOtherLetterCase) { Row_Under_A_Name_In_Other_Letter_Case(); }

INSTANTIATE_TEST_SUITE_P(Drivers, ReadBackWithoutIndexes, testing::ValuesIn(test::All_Backends()), test::Backend_Name);

// The SQLite target with its terminal tables made anew, one column as
// declared in to instead of from, a scheme tenant, and the tool connected.
void Sqlite_Terminal_Tables_With(std::unique_ptr<test::SqlSession>& target, const std::string& from,
                                 const std::string& to) {
  const test::Backend sqlite = test::All_Backends().front();
  ASSERT_FALSE(sqlite.postgres);
  test::Reset_Tool_State();
  test::Reset_Databases(sqlite);
  test::Apply_Schema(sqlite, "target");
  target = std::make_unique<test::SqlSession>(sqlite.target_dsn);
  test::SqlSession& session = *target;
  std::string schema = test::Schema_Statements("sqlite", "target", "Zcs1140Trm") +
                       test::Schema_Statements("sqlite", "target", "Zcs401Zls");
  ASSERT_NE(schema.find(from), std::string::npos);
  schema.replace(schema.find(from), from.size(), to);
  session.Exec("DROP TABLE Zcs1140Trm");
  session.Exec("DROP TABLE Zcs401Zls");
  session.Exec_Script(schema);
  session.Exec("INSERT INTO ZCS112MND (MNDLIZ, MNDNUM, MNDSCH) VALUES ('01000', '1', 'QUORVALIS')");
  ASSERT_EQ(test::Connect_Tool(sqlite.target_dsn), 0);
}

// Two terminals whose names differ only in letter case, against a key that
// ignores letter case: the second finds the first on the grid and replaces
// its tables. The server finds one row under both names: the second record
// has no row of its own and overwrote the first's keyboard table, named once
// with both names. A terminal written twice under one name is one record on
// one row, checked once.
TEST(ReadBackSqlite, KeysMergedByACaseInsensitiveCollation) {
  std::unique_ptr<test::SqlSession> target;
  Sqlite_Terminal_Tables_With(target, "TrmNam VARCHAR(255) NOT NULL PRIMARY KEY",
                              "TrmNam VARCHAR(255) COLLATE NOCASE NOT NULL PRIMARY KEY");
  if (HasFatalFailure()) return;

  const std::string line = "TRM,NAME,TAS,SALDO1,15,30,DE,1,ZEIT 3527,,,1,,,,,,Halle 1,Text,Halle 1,1,ZCImport,1,"
                           "3527-010,0,0,TCP,3001,1,8,10.1.0.21,255.255.255.0,10.1.0.1,10.1.0.5,30,1,,0,,1,\n";
  auto terminal = [&](const std::string& name, const std::string& tas) {
    std::string text = line;
    text.replace(text.find("NAME"), 4, name);
    text.replace(text.find("TAS"), 3, tas);
    return text;
  };
  test::Tool_Root root;
  test::Write_File(root.Work_File("Device.dat"), terminal("Abc", "TAST01") + terminal("ABC", "TAST02") +
                                                     terminal("Xyz", "TAST01") + terminal("Xyz", "TAST02"));
  std::vector<std::string> lines;
  {
    test::Scoped_Cwd cwd(root.Work());
    terminals::Grid_Search grid;
    static_cast<void>(terminals::Import_Trm(grid));
    verify::Check_Written_Rows();
  }
  for (const account::Difference& d : account::Check().listed) {
    lines.push_back(d.key + "|" + d.row_of + "|" + d.column + "|" + d.written + "|" + d.found);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"ABC|Abc|TrmTas||"}));
  EXPECT_EQ(account::Check().checked, 2);
  EXPECT_EQ(account::Check().merged, 1);
  EXPECT_EQ(account::Check().differing, 0);
  EXPECT_EQ(account::Of(account::Target::Zcs1140Trm).tenants.at(0).updated, 2);
  // The account lists it in its fixed columns.
  const std::string text = log::Account_Text();
  EXPECT_NE(text.find("\nZcs1140Trm   -           ABC                                      (in der Zeile von Abc, "
                      "überschrieben: TrmTas)\n"),
            std::string::npos)
      << text;
  test::Reset_Tool_State();
}

// A value far longer than its field (SQLite keeps what a trigger writes)
// leaves no room in a packed row for the values after it: the row is read
// again column by column and shows the value as its field holds it.
TEST(ReadBackSqlite, ValueTooLongForAPackedRow) {
  std::unique_ptr<test::SqlSession> target;
  Sqlite_Terminal_Tables_With(target, "TrmTxt VARCHAR(50)", "TrmTxt VARCHAR(50)");
  if (HasFatalFailure()) return;
  target->Exec("CREATE TRIGGER lengthen AFTER INSERT ON Zcs1140Trm BEGIN UPDATE Zcs1140Trm SET "
               "TrmTxt = replace(hex(zeroblob(5000)), '0', 'x') WHERE rowid = NEW.rowid; END");
  test::Tool_Root root;
  const std::string device = test::Read_File(test::Fixture_Path("full_run/Device.dat"));
  test::Write_File(root.Work_File("Device.dat"), device.substr(0, device.find('\n') + 1));
  {
    test::Scoped_Cwd cwd(root.Work());
    terminals::Grid_Search grid;
    static_cast<void>(terminals::Import_Trm(grid));
    verify::Check_Written_Rows();
  }
  std::vector<std::string> lines;
  for (const account::Difference& d : account::Check().listed) {
    lines.push_back(d.key + "|" + d.column + "|" + d.written + "|" + d.found);
  }
  EXPECT_EQ(lines, std::vector<std::string>{"HALLE1|TrmTxt|Terminal Halle 1 Eingang|" + std::string(51, 'x')});
  test::Reset_Tool_State();
}

// A Uvw number that is no number (a balance table without its head in the
// target keeps its line's; SQLite stores the text in the numeric column) is
// compared as written like any other value.
TEST(ReadBackSqlite, UvwNumberThatIsNoNumber) {
  std::unique_ptr<test::SqlSession> target;
  Sqlite_Terminal_Tables_With(target, "TrmTxt VARCHAR(50)", "TrmTxt VARCHAR(50)");
  if (HasFatalFailure()) return;
  target->Exec("CREATE TRIGGER renumber AFTER INSERT ON Zcs119Msd WHEN NEW.MsdLfd = '2' BEGIN UPDATE Zcs119Msd SET "
               "MsdUvw = 'X9' WHERE rowid = NEW.rowid; END");
  test::Tool_Root root;
  test::Write_File(root.Work_File("SldKopf.dat"), "");
  test::Write_File(root.Work_File("SldPos.dat"), "SALDO2,1,1,10,1,2019-03-01 08:00:00,ZCImport,1,,X1,\n"
                                                 "SALDO2,2,1,20,1,2019-03-01 08:00:00,ZCImport,2,,X2,\n");
  {
    test::Scoped_Cwd cwd(root.Work());
    static_cast<void>(balances::Import_Saldo());
    verify::Check_Written_Rows();
  }
  std::vector<std::string> lines;
  for (const account::Difference& d : account::Check().listed) {
    lines.push_back(d.key + "|" + d.column + "|" + d.written + "|" + d.found);
  }
  EXPECT_EQ(lines, std::vector<std::string>{"SALDO2/2|MsdUvw|X2|X9"});
  EXPECT_EQ(account::Check().checked, 2);
  test::Reset_Tool_State();
}

// Readers "1" and "01" of one terminal against a numeric reader column: the
// server stores one row, which both writes made; the number read back agrees
// with both spellings, so no value differs, but the second record has no row
// of its own and overwrote the first's texts.
TEST(ReadBackSqlite, ReaderNumbersThatANumericColumnMakesOneRow) {
  std::unique_ptr<test::SqlSession> target;
  Sqlite_Terminal_Tables_With(target, "ZlsLes VARCHAR(5) NOT NULL", "ZlsLes INTEGER NOT NULL");
  if (HasFatalFailure()) return;
  test::SqlSession& session = *target;
  test::Tool_Root root;
  test::Write_File(root.Work_File("Device.dat"), "LESINT,TOR,1,1,1,5,0,1,1,Leser eins,Tor,1,ZCImport,\n"
                                                 "LESINT,TOR,01,1,1,5,0,1,1,Leser null eins,Tor,1,ZCImport,\n");
  {
    test::Scoped_Cwd cwd(root.Work());
    terminals::Grid_Search grid;
    static_cast<void>(terminals::Import_Trm(grid));
    verify::Check_Written_Rows();
  }
  EXPECT_EQ(session.Query_Lines("SELECT ZlsLes, ZlsTxt FROM Zcs401Zls"), std::vector<std::string>{"1|Leser null eins"});
  ASSERT_EQ(account::Check().listed.size(), 1u);
  EXPECT_EQ(account::Check().listed[0].key, "TOR/01");
  EXPECT_EQ(account::Check().listed[0].row_of, "TOR/1");
  EXPECT_EQ(account::Check().listed[0].column, "ZlsTxt");
  EXPECT_EQ(account::Check().differing, 0);
  EXPECT_EQ(account::Check().checked, 1);
  test::Reset_Tool_State();
}

}  // namespace
}  // namespace wendro
