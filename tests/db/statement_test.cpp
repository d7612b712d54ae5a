#include "db/statement.h"

#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/record.h"
#include "support/test_env.h"

namespace wendro::db {
namespace {

using test::Backend;

// One list feeds both the enum and the spec table, so an enum value is the index of its field in a
// Record. The second number is a width that holds one character fewer: 6 keeps five, 11 keeps ten.
// Both are narrower than the table's columns of 20 and 40.
#define WENDRO_PROBE_FIELDS(X) X(PrbNam, 6) X(PrbTxt, 11)
enum Probe_Field : int { WENDRO_PROBE_FIELDS(WENDRO_FIELD_ENUM) };
constexpr Field_Spec kProbeFields[] = {WENDRO_PROBE_FIELDS(WENDRO_FIELD_SPEC)};

constexpr const char* kInsert = "INSERT INTO ZCSYSTEM.Probe (PrbNam, PrbTxt) VALUES (?, ?)";
// The ordering matters: tests address the fetched rows by index and rely on PrbNam deciding the
// position.
constexpr const char* kSelect = "SELECT PrbNam, PrbTxt FROM Zcsystem.Probe ORDER BY PrbNam";

class StatementTest : public testing::TestWithParam<Backend> {
 protected:
  // The databases are reset before the session opens and creates Probe, and the tool connects
  // last, so the table exists before its first statement. The tool then works on a connection of
  // its own beside session_.
  void SetUp() override {
    WENDRO_REQUIRE_SERVERS(GetParam());
    test::Reset_Tool_State();
    test::Reset_Databases(GetParam());
    session_ = std::make_unique<test::SqlSession>(GetParam().target_dsn);
    session_->Exec("CREATE TABLE Probe (PrbNam VARCHAR(20), PrbTxt VARCHAR(40))");
    ASSERT_EQ(test::Connect_Tool(GetParam().target_dsn), 0);
  }
  void TearDown() override { test::Reset_Tool_State(); }

  // An empty text is stored as NULL here; a test that needs an empty or blank text in the table
  // has to write it another way.
  int Insert(std::string_view name, std::string_view text) {
    Params params;
    params.Add_Text_Or_Null(name).Add_Text_Or_Null(text);
    return Execute("SQL_Insert_Probe", kInsert, params);
  }

  // The loop ends on any nonzero status, at the end of the rows as well as on an error. The check
  // on Close_Cursor tells them apart: a failed fetch leaves -1 as the last cursor status, which
  // closing then returns instead of 0.
  std::vector<Record> Fetch_All() {
    Cursor_Slot slot;
    EXPECT_EQ(Open_Cursor(slot, "SQL_Open_Probe", kSelect, Concurrency::Lock, {}, Logged_Number::Native()), 0);
    std::vector<Record> rows;
    // One record serves all fetches, so each row is copied into the vector before the next fetch
    // overwrites it.
    Record image(kProbeFields);
    while (Fetch_Cursor(slot, "SQL_Fetch_Probe", image) == 0) rows.push_back(image);
    EXPECT_EQ(Close_Cursor(slot), 0);
    return rows;
  }

  test::Tool_Root root_;
  // Must stay below root_, since members are initialised in declaration order and this one reads
  // root_.Work().
  test::Scoped_Cwd cwd_{root_.Work()};
  std::unique_ptr<test::SqlSession> session_;
};

TEST_P(StatementTest, FetchCutsToWidthAndReadsNullAndBlanksAsEmpty) {
  ASSERT_EQ(Insert("abcdefghij", "x  \t"), 0);
  ASSERT_EQ(Insert("b", ""), 0);  // NULL text
  // Written through the session so that the three blanks reach the table as they are.
  session_->Exec("INSERT INTO Probe VALUES ('c', '   ')");
  session_->Exec("INSERT INTO Probe VALUES ('d', 'tabs\t\t')");
  const std::vector<Record> rows = Fetch_All();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].View(PrbNam), "abcde");  // cut to width - 1, still a success
  EXPECT_EQ(rows[0].View(PrbTxt), "x");
  EXPECT_EQ(rows[1].View(PrbTxt), "");
  EXPECT_EQ(rows[2].View(PrbTxt), "");
  EXPECT_EQ(rows[3].View(PrbTxt), "tabs");
  // The fetch shows NULL and blanks alike as an empty text, so only this look at the table proves
  // that NULL was stored.
  EXPECT_EQ(session_->Query_Lines("SELECT PrbTxt FROM Probe WHERE PrbNam = 'b'"), std::vector<std::string>{"NULL"});
}

TEST_P(StatementTest, BoundTextsArriveByteForByte) {
  const std::string hostile = "'; DROP TABLE Probe; --\"\xE4\xFF\x80";
  Params params;
  params.Add_Text("q").Add_Text(hostile);
  ASSERT_EQ(Execute("SQL_Insert_Probe", kInsert, params), 0);
  EXPECT_EQ(session_->Query_Lines("SELECT PrbTxt FROM Probe"), std::vector<std::string>{hostile});

  // Width 41 takes the whole VARCHAR(40) column. With kProbeFields the text would be cut to ten
  // characters and the comparison would fail.
  static constexpr Field_Spec kText[] = {{"PrbTxt", 41}};
  Record found(kText);
  EXPECT_EQ(Query_Row("SQL_GetProbe", "SELECT PrbTxt FROM ZCSYSTEM.Probe WHERE PrbTxt = ?",
                      Params{Text_Param(hostile)}, found),
            0);
  EXPECT_EQ(found.View(0), hostile);
}

TEST_P(StatementTest, NoRowsAndUnmatchedUpdatesGive100) {
  static constexpr Field_Spec kText[] = {{"PrbTxt", 41}};
  Record found(kText);
  EXPECT_EQ(Query_Row("SQL_GetProbe", "SELECT PrbTxt FROM ZCSYSTEM.Probe WHERE PrbNam = ?", Params{Text_Param("x")},
                      found),
            100);
  // Whether a statement changed anything is its status, whichever way the
  // driver says it (the MariaDB driver returns success with a row count of 0).
  const char* update = "UPDATE ZCSYSTEM.Probe SET PrbTxt = ? WHERE PrbNam = ?";
  EXPECT_EQ(Execute("SQL_Update_Probe", update, Params{Text_Param("t"), Text_Param("none")}), 100);
  EXPECT_EQ(Execute("SQL_Delete_Probe", "DELETE FROM ZCSYSTEM.Probe", {}), 100);
  ASSERT_EQ(Insert("p", "same"), 0);
  EXPECT_EQ(Execute("SQL_Update_Probe", update, Params{Text_Param("new"), Text_Param("p")}), 0);
  // A row that matches and keeps its values, as on a second run: found, and
  // so changed, except on MariaDB without the found-rows option, which
  // counts it as unchanged.
  const int unchanged = Execute("SQL_Update_Probe", update, Params{Text_Param("new"), Text_Param("p")});
  EXPECT_EQ(unchanged, GetParam().target_dsn == "WMYTGTNOFOUND" ? 100 : 0);
  EXPECT_EQ(Execute("SQL_Delete_Probe", "DELETE FROM ZCSYSTEM.Probe WHERE PrbNam = ?", Params{Text_Param("p")}), 0);
  // Status 100 is an answer and not an error, so none of the calls above may leave a log line.
  EXPECT_EQ(root_.Run_Log(), "");
}

TEST_P(StatementTest, ClosedCursorsAnswerWithoutLogLines) {
  Cursor_Slot never_opened;
  // An arbitrary value that no call here produces: getting 42 back shows that closing an unopened
  // cursor returns the stored status. The fetch then replaces it with -1, which the second close
  // returns.
  Set_Last_Cursor_Status(42);
  EXPECT_EQ(Close_Cursor(never_opened), 42);
  Record image(kProbeFields);
  EXPECT_EQ(Fetch_Cursor(never_opened, "SQL_Fetch_Probe", image), -1);
  EXPECT_EQ(Last_Cursor_Status(), -1);
  EXPECT_EQ(Close_Cursor(never_opened), -1);
  EXPECT_EQ(root_.Run_Log(), "");
}

TEST_P(StatementTest, FailedStatementsWriteTheirTwoLines) {
  Cursor_Slot slot;
  const char* open_text = "SELECT Nothing FROM ZCSYSTEM.Missing";
  const int opened = Open_Cursor(slot, "SQL_Open_Missing", open_text, Concurrency::Lock, {}, Logged_Number::Native());
  EXPECT_NE(opened, 0);
  EXPECT_FALSE(slot.Open());
  EXPECT_EQ(Last_Cursor_Status(), opened);
  // Number and message are copied now because the failing insert below replaces the last
  // diagnostics.
  const long native = Last_Diagnostics().native;
  const std::string message = Last_Diagnostics().message;

  const int executed = Execute("SQL_Insert_Missing", "INSERT INTO ZCSYSTEM.Missing (A) VALUES (?)",
                               Params{Text_Param("v")});
  EXPECT_NE(executed, 0);

  Record image(kProbeFields);
  Query_Options fixed;
  // Fixed(100) changes only the number in the log line; the call itself still returns -1.
  fixed.number = Logged_Number::Fixed(100);
  EXPECT_EQ(Query_Row("SQL_CheckMissing", "SELECT A FROM ZCSYSTEM.Missing", {}, image, {}, fixed), -1);

  const std::string log = root_.Run_Log();
  const std::string expected_open = "     SQL_Open_Missing, ERROR: " + std::to_string(native) + ", " + message +
                                    "\n     sqlStmt : " + open_text + "\n";
  EXPECT_EQ(log.substr(0, expected_open.size()), expected_open);
  EXPECT_NE(log.find("\n     sqlStmt : INSERT INTO ZCSYSTEM.Missing (A) VALUES (?)\n"), std::string::npos);
  EXPECT_NE(log.find("     SQL_CheckMissing, ERROR: 100, "), std::string::npos);
  EXPECT_NE(log.find("     sqlStmt : SELECT A FROM ZCSYSTEM.Missing\n"), std::string::npos);
}

// A driver's message is read at its own length, however long: PostgreSQL
// names the refused value of 1,500 characters in full, and the run-log line
// carries the whole message. (The SQLite and MariaDB drivers cut their
// messages to 512 bytes themselves.)
TEST_P(StatementTest, LongMessagesAreReadWhole) {
  if (!GetParam().postgres) GTEST_SKIP() << "only PostgreSQL's driver hands on a message this long";
  const std::string value(1500, 'x');
  const std::string text = "SELECT CAST('" + value + "' AS INTEGER)";
  Record image(kProbeFields);
  EXPECT_EQ(Query_Row("SQL_CheckLong", text, {}, image), -1);
  const std::string message = Last_Diagnostics().message;
  EXPECT_NE(message.find('"' + value + '"'), std::string::npos) << message;
  EXPECT_EQ(root_.Run_Log(), "     SQL_CheckLong, ERROR: " + std::to_string(Last_Diagnostics().native) + ", " +
                                 message + "\n     sqlStmt : " + text + "\n");
}

TEST_P(StatementTest, DuplicateKeysAreRecognisedOnEveryDriver) {
  session_->Exec("CREATE TABLE Keyed (K VARCHAR(5) PRIMARY KEY)");
  const char* insert = "INSERT INTO ZCSYSTEM.Keyed (K) VALUES (?)";
  // An 8-bit byte in the key comes back in the driver's message: the MariaDB
  // driver then has no diagnostic record to give, only its fields.
  const std::string key = "T\xdcR1";
  ASSERT_EQ(Execute("SQL_Insert_Keyed", insert, Params{Text_Param(key)}), 0);
  Execute_Options quiet;
  quiet.quiet_on_duplicate_key = true;
  // The quiet option suppresses only the log lines. The caller still gets a nonzero status and the
  // diagnostics.
  EXPECT_NE(Execute("SQL_Insert_Keyed", insert, Params{Text_Param(key)}, quiet), 0);
  EXPECT_TRUE(Is_Duplicate_Key(Last_Diagnostics())) << Last_Diagnostics().sql_state << " " << Last_Diagnostics().message;
  EXPECT_EQ(root_.Run_Log(), "");
  // Logged, the failure carries the driver's code and message.
  const int status = Execute("SQL_Insert_Keyed", insert, Params{Text_Param(key)});
  EXPECT_NE(status, 0);
  // A failure reported by the driver is told apart from -1, which Execute returns when there is no
  // connection.
  EXPECT_NE(status, -1);
  EXPECT_NE(Last_Diagnostics().native, 0);
  EXPECT_NE(std::string(Last_Diagnostics().message), "");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(root_.Run_Log().rfind("     SQL_Insert_Keyed, ERROR: " + std::to_string(Last_Diagnostics().native) + ", " +
                                      Last_Diagnostics().message + "\n",
                                  0),
            0u)
      << root_.Run_Log();
  // Emptied so that the last check can be met only by lines of the next failure.
  test::Write_File(root_.Run_Log_Path(), "");
  // Any other failure still speaks.
  EXPECT_NE(Execute("SQL_Insert_Keyed", "INSERT INTO ZCSYSTEM.Keyed (Nope) VALUES (?)", Params{Text_Param("b")}, quiet),
            0);
  EXPECT_FALSE(Is_Duplicate_Key(Last_Diagnostics()));
  EXPECT_NE(root_.Run_Log(), "");
}

// The statements of kinds D and E stay prepared from row to row: each row
// still gets its own result, and a statement that failed is prepared afresh
// the next time, with the same two lines whether the driver reported the
// fault at preparing or at executing.
TEST_P(StatementTest, KeptStatementsGiveEachRowItsOwnResultAndFailuresPrepareAfresh) {
  for (const char* name : {"a", "b", "c"}) ASSERT_EQ(Insert(name, std::string("text ") + name), 0);
  const char* by_name = "SELECT PrbNam, PrbTxt FROM ZCSYSTEM.Probe WHERE PrbNam = ?";
  Record first(kProbeFields);
  Record second(kProbeFields);
  EXPECT_EQ(Query_Row("SQL_GetProbe", by_name, Params{Text_Param("b")}, first), 0);
  EXPECT_EQ(Query_Row("SQL_GetProbe", by_name, Params{Text_Param("c")}, second), 0);
  EXPECT_EQ(Query_Row("SQL_GetProbe", by_name, Params{Text_Param("x")}, second), 100);
  EXPECT_EQ(first.View(PrbTxt), "text b");  // bound to the record of its own row only
  // Select columns go to the listed fields in turn, here crosswise. The name "a" lands in PrbTxt,
  // and "text a" lands in PrbNam, where it is cut to five characters, "text ", and loses its
  // trailing blank.
  static constexpr int kTextOnly[] = {PrbTxt, PrbNam};
  EXPECT_EQ(Query_Row("SQL_GetProbe", by_name, Params{Text_Param("a")}, first, kTextOnly), 0);
  EXPECT_EQ(first.View(PrbNam), "text");
  EXPECT_EQ(first.View(PrbTxt), "a");

  // A duplicate key fails the kept insert; the next row goes in.
  session_->Exec("CREATE TABLE Keyed (K VARCHAR(5) PRIMARY KEY)");
  const char* insert = "INSERT INTO ZCSYSTEM.Keyed (K) VALUES (?)";
  ASSERT_EQ(Execute("SQL_Insert_Keyed", insert, Params{Text_Param("k")}), 0);
  EXPECT_NE(Execute("SQL_Insert_Keyed", insert, Params{Text_Param("k")}), 0);
  const std::string duplicate = Last_Diagnostics().message;
  EXPECT_EQ(Execute("SQL_Insert_Keyed", insert, Params{Text_Param("l")}), 0);

  // A missing table, before and after the statement was prepared.
  const char* later = "SELECT PrbNam, PrbTxt FROM ZCSYSTEM.Later WHERE PrbNam = ?";
  Record found(kProbeFields);
  // The message was saved before the insert of "l", but the number is read after it. This relies
  // on a successful statement leaving the last native code unchanged.
  std::string expected = "     SQL_Insert_Keyed, ERROR: " + std::to_string(Last_Diagnostics().native) + ", " +
                         duplicate + "\n     sqlStmt : " + insert + "\n";
  // Runs the query against the missing table and appends the two lines it should log, taking
  // number and message from that very failure, since they may differ between the two calls.
  const auto expect_missing = [&] {
    EXPECT_EQ(Query_Row("SQL_GetLater", later, Params{Text_Param("a")}, found), -1);
    expected += "     SQL_GetLater, ERROR: " + std::to_string(Last_Diagnostics().native) + ", " +
                std::string(Last_Diagnostics().message) + "\n     sqlStmt : " + later + "\n";
  };
  expect_missing();
  session_->Exec("CREATE TABLE Later (PrbNam VARCHAR(20), PrbTxt VARCHAR(40))");
  session_->Exec("INSERT INTO Later VALUES ('a', 'later')");
  // The same text that has just failed must work once the table exists, so nothing of the failed
  // attempt may be reused.
  ASSERT_EQ(Query_Row("SQL_GetLater", later, Params{Text_Param("a")}, found), 0);
  EXPECT_EQ(found.View(PrbTxt), "later");
  session_->Exec("DROP TABLE Later");
  // This time the statement had already run successfully before its table was dropped, yet the
  // logged lines must have the same form.
  expect_missing();
  EXPECT_EQ(root_.Run_Log(), expected);
}

// More distinct texts than are kept, and a new connection: every statement
// still runs on a handle of the connection in use.
TEST_P(StatementTest, ManyTextsAndReconnectsKeepWorking) {
  ASSERT_EQ(Insert("a", "alpha"), 0);
  Record found(kProbeFields);
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < 100; ++k) {
      const std::string text =
          "SELECT PrbNam, PrbTxt FROM ZCSYSTEM.Probe WHERE PrbNam = ? AND " + std::to_string(k) + " = " +
          std::to_string(k);
      ASSERT_EQ(Query_Row("SQL_GetProbe", text, Params{Text_Param("a")}, found), 0) << text;
      ASSERT_EQ(found.View(PrbTxt), "alpha");
    }
    ASSERT_EQ(test::Connect_Tool(GetParam().target_dsn), 0);
  }
  ASSERT_EQ(Insert("b", "beta"), 0);
  static_cast<void>(Disconnect_Odbc());
  ASSERT_EQ(test::Connect_Tool(GetParam().target_dsn), 0);
  EXPECT_EQ(Query_Row("SQL_GetProbe", "SELECT PrbNam, PrbTxt FROM ZCSYSTEM.Probe WHERE PrbNam = ?",
                      Params{Text_Param("b")}, found),
            0);
  EXPECT_EQ(found.View(PrbTxt), "beta");
}

INSTANTIATE_TEST_SUITE_P(Drivers, StatementTest, testing::ValuesIn(test::Statement_Backends()), test::Backend_Name);

// Without a connection no statement can be allocated: a failure, logged.
TEST(StatementWithoutConnection, AllocationFailureIsLoggedAndFails) {
  test::Reset_Tool_State();
  test::Tool_Root root;
  test::Scoped_Cwd cwd(root.Work());
  char dsn[] = "NOSUCHDSN";
  testing::internal::CaptureStdout();
  EXPECT_EQ(Connect_Dsn(dsn), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Datenbankverbindung fehlgeschlagen, Fehler: -1\n");
  Cursor_Slot slot;
  // There is no driver number to log, so Native() shows -1 in the log as well.
  EXPECT_EQ(Open_Cursor(slot, "SQL_Open_Probe", "SELECT 1", Concurrency::Lock, {}, Logged_Number::Native()), -1);
  EXPECT_EQ(Execute("SQL_Insert_Probe", "INSERT INTO X VALUES (1)", {}), -1);
  Record image(kProbeFields);
  EXPECT_EQ(Query_Row("SQL_GetProbe", "SELECT 2", {}, image), -1);
  const std::string log = root.Run_Log();
  EXPECT_EQ(log.rfind("     SQL_Open_Probe, ERROR: -1, ", 0), 0u) << log;
  EXPECT_NE(log.find("     sqlStmt : SELECT 1\n"), std::string::npos);
  EXPECT_NE(log.find("     SQL_Insert_Probe, ERROR: -1, "), std::string::npos);
  EXPECT_NE(log.find("     SQL_GetProbe, ERROR: -1, "), std::string::npos);
  test::Reset_Tool_State();
}

}  // namespace
}  // namespace wendro::db
