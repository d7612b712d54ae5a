// The schema scripts of schemas/ as an installation loads them: every lookup
// of the imports, the export and the read-back finds an index led by its
// columns, and names that differ only in letter case stay two rows, on
// every server whatever its defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace wendro::test {
namespace {

// Extends the shared backend list with one MariaDB entry, so both tests of this suite also run
// there; the list is built afresh on each call.
std::vector<Backend> Schema_Backends() {
  std::vector<Backend> backends = All_Backends();
  backends.push_back({"MariaDB", "WMYSRC", "WMYTGT", false, true});
  return backends;
}

// Works on its own copy, so the caller's text keeps its case. The lambda takes unsigned char
// because std::tolower is undefined for the negative values that a plain char above 0x7F can have.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Whether one of the indexes begins with the columns (letter case aside).
bool Led_By(const std::vector<std::vector<std::string>>& indexes, const std::vector<std::string>& columns) {
  for (const std::vector<std::string>& index : indexes) {
    // An index with fewer columns than the lookup can't be led by all of them, and skipping it
    // keeps index[i] below in range.
    if (index.size() < columns.size()) continue;
    bool leads = true;
    // Position counts: for {MsdSal, MsdWrt} an index (MsdSal, MsdWrt, X) passes, (MsdWrt, MsdSal)
    // does not. Case is folded since a server may report unquoted names in its own case, as
    // PostgreSQL does in lower case.
    for (std::size_t i = 0; i < columns.size(); ++i) leads = leads && Lower(index[i]) == Lower(columns[i]);
    if (leads) return true;
  }
  return false;
}

// Builds the tail of a failure message: {{A, B}, {C}} becomes " (A, B) (C)", and no indexes give
// an empty text.
std::string Joined(const std::vector<std::vector<std::string>>& indexes) {
  std::string text;
  for (const std::vector<std::string>& index : indexes) {
    text += " (";
    // The text ends in '(' just before an index's first column, which therefore gets no comma.
    for (const std::string& column : index) text += (text.back() == '(' ? "" : ", ") + column;
    text += ")";
  }
  return text;
}

class SchemaScripts : public testing::TestWithParam<Backend> {};

TEST_P(SchemaScripts, GiveEveryLookupAnIndex) {
  WENDRO_REQUIRE_SERVERS(GetParam());
  Reset_Tool_State();
  Reset_Databases(GetParam());
  Apply_Schema(GetParam(), "source");
  Apply_Schema(GetParam(), "target");
  // Columns stand in the order the index must have. One index may serve two rows, as (MsdSal,
  // MsdWrt) also covers {MsdSal}, but TsmSal and TsmTas need an index each.
  const struct {
    const char* side;
    const char* table;
    std::vector<std::string> columns;
    const char* lookup;
  } cases[] = {
      {"source", "Zcs1140Com", {"ComNam"}, "a terminal's communication parameters"},
      {"source", "Zcs401Zls", {"ZlsTrm"}, "a terminal's readers"},
      {"source", "Zcs114Tsm", {"TsmSal"}, "the device type of a balance table"},
      {"source", "Zcs114Tsm", {"TsmTas"}, "the device type of a keyboard table"},
      {"source", "G2101SalLst", {"TsaSal"}, "a balance table's positions"},
      {"source", "O2108Tta", {"TtaNum"}, "a keyboard table's keys"},
      {"target", "Zcs1140Trm", {"TrmNam"}, "a terminal's row and grid place"},
      {"target", "Zcs1140Trm", {"TrmSei", "TrmSpa", "TrmZei"}, "the terminal on a grid place"},
      {"target", "Zcs401Zls", {"ZlsTrm", "ZlsLes"}, "a reader's row and grid place"},
      {"target", "Zcs401Zls", {"ZlsSei", "ZlsSpa", "ZlsZei"}, "the reader on a grid place"},
      {"target", "Zcs119Mst", {"MstNam"}, "a balance head and its device type"},
      {"target", "Zcs119Msd", {"MsdSal", "MsdWrt"}, "a position's Uvw number"},
      {"target", "Zcs119Msd", {"MsdSal"}, "the read-back of a balance table's positions"},
      {"target", "Zcs110Ttb", {"TtbNam"}, "the read-back of a keyboard head"},
      {"target", "Zcs112Tta", {"TtaNum"}, "the read-back of a keyboard table's keys"},
  };
  SqlSession source(GetParam().source_dsn);
  SqlSession target(GetParam().target_dsn);
  for (const auto& c : cases) {
    // The std::string makes this a comparison of text, not of pointers; every side other than
    // "source" is looked up in the target.
    SqlSession& session = std::string(c.side) == "source" ? source : target;
    const std::vector<std::vector<std::string>> indexes = session.Indexes(c.table);
    // EXPECT rather than ASSERT, so one run reports every lookup that lacks an index.
    EXPECT_TRUE(Led_By(indexes, c.columns)) << c.side << " " << c.table << ": no index for " << c.lookup << ";"
                                            << Joined(indexes);
  }
}

// A MariaDB server's defaults may ignore letter case (a bare server makes
// latin1_swedish_ci): the script's collation holds all the same.
TEST_P(SchemaScripts, KeepNamesApartThatDifferOnlyInLetterCase) {
  WENDRO_REQUIRE_SERVERS(GetParam());
  Reset_Tool_State();
  Reset_Databases(GetParam());
  // Has to come before Apply_Schema: the database is made anew with a default that ignores case,
  // so only a collation set by the script itself can keep the names apart.
  if (GetParam().mariadb) {
    SqlSession admin("WMYTGTADMIN");
    admin.Exec("DROP DATABASE ZCSYSTEM");
    admin.Exec("CREATE DATABASE ZCSYSTEM CHARACTER SET latin1 COLLATE latin1_swedish_ci");
  }
  Apply_Schema(GetParam(), "target");
  SqlSession target(GetParam().target_dsn);
  EXPECT_TRUE(target.Exec("INSERT INTO Zcs1140Trm (TrmNam) VALUES ('Tor2')"));
  EXPECT_TRUE(target.Exec("INSERT INTO Zcs1140Trm (TrmNam) VALUES ('TOR2')"));
  // Under a collation that ignores case this would return TOR2 as well, so the single row proves
  // that comparison, not just storage, respects case.
  EXPECT_EQ(target.Query_Lines("SELECT TrmNam FROM Zcs1140Trm WHERE TrmNam = 'Tor2'"),
            std::vector<std::string>{"Tor2"});
  // Both rows share ZlsLes '1', leaving the case of ZlsTrm as their only difference.
  EXPECT_TRUE(target.Exec("INSERT INTO Zcs401Zls (ZlsTrm, ZlsLes) VALUES ('Tor2', '1')"));
  EXPECT_TRUE(target.Exec("INSERT INTO Zcs401Zls (ZlsTrm, ZlsLes) VALUES ('TOR2', '1')"));
}

INSTANTIATE_TEST_SUITE_P(Servers, SchemaScripts, testing::ValuesIn(Schema_Backends()), Backend_Name);

}  // namespace
}  // namespace wendro::test
