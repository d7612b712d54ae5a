// The installation's code page through the whole tool: run-log lines in one
// encoding, the tool's words and the database's values alike, and values
// cut to a field's width without a character cut in half.
//
// SQLite stores what it is given, here UTF-8, and the tool runs with its
// Linux default, UTF-8. The PostgreSQL data sources deliver cp1252 (client
// encoding WIN1252), so the tool runs there with WENDRO_CODEPAGE=CP1252.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_env.h"

namespace wendro {
namespace {

// How the letters of the test read in the data source's code page, and the
// setting that makes it the installation's.
struct Letters {
  std::vector<std::string> env;
  std::string upper_o, lower_a, lower_o, lower_u;
  bool utf8;
};

Letters Letters_Of(const test::Backend& backend) {
  if (backend.postgres) return {{"WENDRO_CODEPAGE=CP1252"}, "\xD6", "\xE4", "\xF6", "\xFC", false};
  return {{}, "\xC3\x96", "\xC3\xA4", "\xC3\xB6", "\xC3\xBC", true};
}

// 29 letters: a two-byte character after them crosses the end of a field
// of 30 characters.
const std::string k29 = "Kantine Guthaben Schichtarbei";
const std::string kStore29 = "Lager Nord, Rampe 3, Halle 12";

class CodePageRun : public test::Installation_Test {};

TEST_P(CodePageRun, RunLogInOneEncodingAndNoCharacterCutInHalf) {
  const Letters in = Letters_Of(GetParam());
  ASSERT_EQ(k29.size(), 29u);
  ASSERT_EQ(kStore29.size(), 29u);
  {
    test::SqlSession source(GetParam().source_dsn);
    source.Exec(
        "INSERT INTO Zcs1140Trm (TrmNam, TrmInt, TrmMod, TrmTas, TrmSal, TrmSto, TrmTxt, TrmSta, TrmErf) "
        "VALUES ('HALLE1', '1', '6', 'TAST01', 'SALDO1', '" +
        kStore29 + in.lower_o + "st', 'Terminal', '1', 'Altsystem')");
    source.Exec("INSERT INTO Zcs1140Com (ComNam, ComIpa) VALUES ('HALLE1', '10.1.0.21')");
    source.Exec("INSERT INTO Zcs114Tsm (TsmNam, TsmTyp, TsmSal) VALUES ('KANTINE', '3527-010', 'SALDO1')");
    source.Exec("INSERT INTO O2101SalTab (TslNam, TslDau, TslTxt, TslSta) VALUES ('SALDO1', '30', '" + k29 +
                in.lower_a + "x', '1')");
    source.Exec("INSERT INTO O2101SalTab (TslNam, TslDau, TslTxt, TslSta) VALUES ('ALT" + in.upper_o +
                "L', '30', 'Heiz" + in.lower_o + "l', '1')");
    test::SqlSession target(GetParam().target_dsn);
    target.Exec("INSERT INTO ZCS112MND (MNDLIZ, MNDNUM, MNDSCH) VALUES ('01000', '1', 'QUORVALIS')");
  }

  test::Tool_Root root;
  const test::Tool_Result result = test::Run_Wendro(root, {GetParam().source_dsn, GetParam().target_dsn}, in.env);
  EXPECT_EQ(result.exit_code, 0) << result.console;
  EXPECT_EQ(root.Run_Log(),
            "\n>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>Import gestartet:\n"
            "Saldotab. ALT" +
                in.upper_o + "L : keinem Terminal zugeordnet -> nicht " + in.lower_u +
                "bernehmen.\n"
                "\n<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<Import beendet:\n");

  // In UTF-8 the cut goes back before the two-byte letter; in cp1252 the
  // letter is one byte and fits.
  const std::string cut_text = in.utf8 ? k29 : k29 + in.lower_a;
  const std::string cut_store = in.utf8 ? kStore29 : kStore29 + in.lower_o;
  test::SqlSession target(GetParam().target_dsn);
  EXPECT_EQ(target.Query_Lines("SELECT MstTxt FROM Zcs119Mst"), std::vector<std::string>{cut_text});
  EXPECT_EQ(target.Query_Lines("SELECT TrmSto FROM Zcs1140Trm WHERE TrmNam = 'HALLE1'"), std::vector<std::string>{cut_store});
}

INSTANTIATE_TEST_SUITE_P(Drivers, CodePageRun, testing::ValuesIn(test::All_Backends()), test::Backend_Name);

// Nothing is written before the code page is known: an unknown name stops
// the run before the run log and the connect.
TEST(CodePageSetting, UnknownNameIsRefusedBeforeAnyConnect) {
  test::Tool_Root root;
  const test::Tool_Result result = test::Run_Wendro(root, {"WSRC", "WTGT"}, {"WENDRO_CODEPAGE=KOI8-R"});
  EXPECT_EQ(result.exit_code, 255);
  EXPECT_EQ(result.console,
            "Einstellung WENDRO_CODEPAGE: Codepage KOI8-R unbekannt (bekannt: UTF-8, UTF8, CP1250, WINDOWS-1250, "
            "CP1251, WINDOWS-1251, CP1252, WINDOWS-1252, CP1253, WINDOWS-1253, CP1254, WINDOWS-1254, CP1257, "
            "WINDOWS-1257, CP437, CP850, CP852, ISO-8859-1, LATIN1, ISO-8859-15, LATIN9)\n");
  EXPECT_FALSE(test::File_Exists(root.Run_Log_Path()));
}

// The Linux console stays UTF-8 whatever the installation's code page.
TEST(CodePageSetting, LinuxConsoleStaysUtf8) {
  test::Tool_Root root;
  const test::Tool_Result result = test::Run_Wendro(root, {}, {"WENDRO_CODEPAGE=cp1252"});
  EXPECT_EQ(result.exit_code, 255);
  EXPECT_NE(result.console.find("** Beschreibung: \xC3\x9c" "bernahme Terminals in ZC neu      **\n"),
            std::string::npos)
      << result.console;
}

}  // namespace
}  // namespace wendro
