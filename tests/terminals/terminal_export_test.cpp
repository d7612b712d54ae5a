#include "terminals/terminal_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/statement.h"
#include "support/test_env.h"
#include "transfer/transfer.h"

namespace wendro::terminals {
namespace {

using test::Backend;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> Expected(std::initializer_list<const char*> parts) {
  std::vector<std::string> lines;
  for (const char* part : parts) {
    for (std::string& line : Lines(test::Read_File(test::Fixture_Path(std::string("terminals/") + part)))) {
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

template <typename Keep>
std::vector<std::string> Filtered(const std::vector<std::string>& lines, Keep keep) {
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    if (keep(line)) kept.push_back(line);
  }
  return kept;
}

bool Is_Terminal_Line(const std::string& line) { return line.rfind("TRM,", 0) == 0; }
bool Is_First_Pass_Terminal_Line(const std::string& line) {
  return Is_Terminal_Line(line) && line.find(",ZCImport,") != std::string::npos;
}

void Expect_Same_Lines(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
  EXPECT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
    EXPECT_EQ(actual[i], expected[i]) << "line " << i + 1;
  }
}

// The fields of a written line: every field ends with a comma, so a line
// whose last field is not empty splits into one trailing empty text more.
std::size_t Field_Count(const std::string& line) {
  transfer::String_List fields;
  transfer::SplitLine(line, fields);
  const bool last_field_empty = line.size() >= 2 && line.compare(line.size() - 2, 2, ",,") == 0;
  return last_field_empty ? fields.size() : fields.size() - 1;
}

constexpr const char* kComSelect =
    "SELECT  ComIpa, ComGat, ComShs, ComEvp, ComTmp,  ComSub, ComTwx, ComPor, ComSch, ComSto,  ComLkn, ComVor, "
    "ComTel, ComDwl, ComGid,  ComLer FROM  ";

// Every record of a failed statement in the run log: the operation's line
// with its number and the driver's message, which may run over several
// lines, then the statement text. Both drivers report a missing table with
// native code 1; the message text is the driver's own.
void Expect_Error_Records(const std::string& log, const char* operation, const std::string& statement,
                          std::size_t expected) {
  const std::string text = "\n" + log;  // every line then follows a line end
  auto count = [&text](const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("\n     " + std::string(operation) + ", ERROR: 1, "), expected) << log;
  EXPECT_EQ(count("\n     sqlStmt : " + statement + "\n"), expected) << log;
  EXPECT_EQ(count("     sqlStmt : "), expected) << log;
}

// A copy of the test's odbc.ini in which the source database also answers to
// the new system's own name. Runs on it go through the built tool: the
// driver manager keeps data-source entries it has read for a while, so one
// process cannot point that name at both backends.
std::string New_System_Odbc_Ini(const Backend& backend) {
  const std::string ini = test::Read_File(test::Test_Dir() + "/odbc.ini");
  const std::string header = "[" + backend.source_dsn + "]\n";
  const std::size_t start = ini.find(header) + header.size();
  const std::string section = ini.substr(start, ini.find("\n\n", start) - start);
  const std::string path = test::Test_Dir() + "/odbc_new_system_" + backend.name + ".ini";
  test::Write_File(path, ini + "\n[" + db::kNewSystemDsn + "]\n" + section + "\n\n");
  return path;
}

class TerminalExportTest : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam().postgres) WENDRO_REQUIRE_PG();
    Reset();
    test::Reset_Databases(GetParam());
    test::Apply_Schema(GetParam(), "source");
  }
  void TearDown() override { Reset(); }

  static void Reset() { test::Reset_Tool_State(); }

  void Load_Source(const std::string& extra_sql = "") {
    test::SqlSession session(GetParam().source_dsn);
    session.Exec_Script(test::Read_File(test::Fixture_Path("terminals/export_source.sql")));
    if (!extra_sql.empty()) session.Exec(extra_sql);
  }

  // Runs the export in root's working directory on the named data source.
  static int Export_From(const test::Tool_Root& root, const std::string& dsn) {
    if (test::Connect_Tool(dsn) != 0) return -1000;
    test::Scoped_Cwd cwd(root.Work());
    return Export_Trm();
  }

  static std::vector<std::string> Device_Lines(const test::Tool_Root& root) {
    return Lines(test::Read_File(root.Work_File("Device.dat")));
  }
};

TEST_P(TerminalExportTest, WritesBothPassesOfAnOlderSource) {
  Load_Source();
  test::Tool_Root root;
  test::Write_File(root.Work_File("Device.dat"), "from an earlier run\n");
  ASSERT_EQ(Export_From(root, GetParam().source_dsn), 0);

  const std::vector<std::string> lines = Device_Lines(root);
  Expect_Same_Lines(lines, Expected({"export_first_pass.dat", "export_second_pass.dat"}));
  for (const std::string& line : lines) {
    EXPECT_EQ(Field_Count(line), Is_Terminal_Line(line) ? 40u : 13u) << line;
  }
  EXPECT_EQ(root.Run_Log(), "");
}

// The new system's own database as the source: its tables by their plain
// names, and no second pass. An unknown target ends the run right after its
// export half.
TEST_P(TerminalExportTest, NewSystemSourceIsReadUnqualifiedInOnePass) {
  const std::vector<std::string> env = {"ODBCINI=" + New_System_Odbc_Ini(GetParam())};
  const std::vector<std::string> first = Expected({"export_first_pass.dat"});
  Load_Source();
  {
    test::Tool_Root root;
    test::Run_Wendro(root, {"quorvalis_zc", "WENDRO_NO_TARGET"}, env);
    Expect_Same_Lines(Device_Lines(root), first);
    EXPECT_EQ(root.Run_Log().find("     SQL_"), std::string::npos) << root.Run_Log();
  }
  {
    test::SqlSession session(GetParam().source_dsn);
    session.Exec("DROP TABLE Zcs1140Com");
  }
  test::Tool_Root root;
  test::Run_Wendro(root, {"quorvalis_zc", "WENDRO_NO_TARGET"}, env);
  Expect_Same_Lines(Device_Lines(root), Filtered(first, [](const std::string& l) { return !Is_Terminal_Line(l); }));
  Expect_Error_Records(root.Run_Log(), "SQL_GetComParm", std::string(kComSelect) + "Zcs1140Com WHERE  ComNam = ?", 7);
}

TEST_P(TerminalExportTest, EmptySourceGivesEmptyFile) {
  test::Tool_Root root;
  ASSERT_EQ(Export_From(root, GetParam().source_dsn), 0);
  EXPECT_TRUE(test::File_Exists(root.Work_File("Device.dat")));
  EXPECT_EQ(test::Read_File(root.Work_File("Device.dat")), "");
}

// A source table that is missing: the failing statement is logged for every
// try, and everything that does not depend on it is still written.
TEST_P(TerminalExportTest, SourceFailuresAreLoggedAndTheRestIsWritten) {
  const std::vector<std::string> first = Expected({"export_first_pass.dat"});
  const std::vector<std::string> second = Expected({"export_second_pass.dat"});
  std::vector<std::string> both = first;
  both.insert(both.end(), second.begin(), second.end());
  struct Case {
    const char* table;
    const char* operation;
    std::string statement;
    std::size_t tries;
    std::vector<std::string> device;
  };
  const Case cases[] = {
      {"Zcs1140Com", "SQL_GetComParm", std::string(kComSelect) + "ZCSYSTEM.Zcs1140Com WHERE  ComNam = ?", 7,
       Filtered(both, [](const std::string& l) { return !Is_First_Pass_Terminal_Line(l); })},
      {"Zcs1140Trm", "SQL_Open_TermAlt",
       "SELECT  TrmNam, TrmInt, TrmMod, TrmTas, TrmSal,  TrmUpl, TrmDnl, TrmSpr, TrmDtm, TrmApp,  TrmLog, TrmPra, "
       "TrmSyn, TrmFnk, TrmDis,  TrmTon, TrmDau, TrmLst, TrmHst, TrmAlf,  TrmSto, TrmTxt, TrmKtx, TrmSta, TrmErf "
       "FROM  ZCSYSTEM.Zcs1140Trm",
       1, second},
      {"Zcs401Zls", "SQL_OpenReader",
       "SELECT  ZlsTrm, ZlsLes, ZlsZko, ZlsAus, ZlsTfr,  ZlsTvr, ZlsEin, ZlsAdr, ZlsTxt, ZlsKtx,  ZlsSta, ZlsErf "
       "FROM  ZCSYSTEM.Zcs401Zls WHERE  ZlsTrm = ?",
       9, Filtered(both, Is_Terminal_Line)},
      {"Zcs114Tsm", "SQL_Open_Zcs114Tsm",
       "SELECT  TsmNam, TsmTyp, TsmTas, TsmSal,  TsmUpl, TsmDnl, TsmSpr, TsmTxt,  TsmKtx, TsmKsw, TsmSta, TsmErf "
       "FROM  ZCSYSTEM.Zcs114Tsm",
       1, first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    Reset();
    test::Reset_Databases(GetParam());
    test::Apply_Schema(GetParam(), "source");
    Load_Source(std::string("DROP TABLE ") + c.table);
    test::Tool_Root root;
    ASSERT_EQ(Export_From(root, GetParam().source_dsn), 0);

    Expect_Same_Lines(Device_Lines(root), c.device);
    Expect_Error_Records(root.Run_Log(), c.operation, c.statement, c.tries);
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, TerminalExportTest, testing::ValuesIn(test::All_Backends()), test::Backend_Name);

TEST(TerminalExportFileTest, DeviceFileThatCannotBeCreated) {
  test::Reset_Tool_State();
  test::Tool_Root root;
  std::filesystem::create_directory(root.Work_File("Device.dat"));
  test::Scoped_Cwd cwd(root.Work());
  testing::internal::CaptureStdout();
  const int status = Export_Trm();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Erzeugen der Temporärdatei (Terminals) fehlgeschlagen\n");
  EXPECT_EQ(status, 90);
  EXPECT_EQ(root.Run_Log(), "");
}

}  // namespace
}  // namespace wendro::terminals
