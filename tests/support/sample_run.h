#pragma once
// Whole runs on the sample installation that the demo also migrates
// (demo/*.sql): the fixture that loads it on each backend, the target's
// rows in a stable order, and the run log's lines with the drivers'
// messages masked.

#include <string>
#include <vector>

#include "support/test_env.h"

namespace wendro::test {

// Every target table, in a stable row order.
inline constexpr const char* kTargetDump[] = {
    "SELECT * FROM Zcs1140Trm ORDER BY TrmNam",
    "SELECT * FROM Zcs401Zls ORDER BY ZlsTrm, ZlsLes",
    "SELECT * FROM Zcs119Mst ORDER BY MstNam, MstLiz, MstMnd",
    "SELECT * FROM Zcs119Msd ORDER BY MsdSal, MsdLiz, MsdMnd, MsdLfd",
    "SELECT * FROM Zcs110Ttb ORDER BY TtbNam, TtbLiz, TtbMnd",
    "SELECT * FROM Zcs112Tta ORDER BY TtaNum, TtaLiz, TtaMnd, TtaPos",
};

std::string Dump_Target(const std::string& dsn);

// The run-log lines, with the driver's message behind every error number
// replaced by "<message>" (messages differ per driver; the rest is exact).
std::vector<std::string> Log_Lines(const std::string& log);

// Both databases of the backend made afresh: the schema scripts, then the
// sample installation's rows.
void Load_Sample_Installation(const Backend& backend);

// The target's keyboard heads in a table of the same columns without their
// unique key.
void Drop_Keyboard_Head_Key(const std::string& target_dsn);
// A run on such a target names that table, and no other, in its run log and
// its account, with what a second run would do to it.
void Expect_Keyboard_Heads_Named_Without_Key(const Tool_Root& root);

// A second run on the sample installation, after a first one filled the
// target: every record found again (terminals and readers updated, the
// rest already there), nothing named, and the account's verdict clean.
void Expect_Second_Run_Found_Everything(const Tool_Root& second);

// Both databases of the backend with the schema and the sample applied.
class Sample_Run_Test : public Installation_Test {
 protected:
  void SetUp() override;
  void Apply_Samples();
  // Both databases as SetUp left them.
  void Fresh_Installation();
};

}  // namespace wendro::test
