#include "support/sample_run.h"

namespace wendro::test {

std::string Dump_Target(const std::string& dsn) {
  SqlSession target(dsn);
  std::string dump;
  for (const char* query : kTargetDump) {
    dump += std::string("-- ") + query + "\n";
    for (const std::string& line : target.Query_Lines(query)) dump += line + "\n";
  }
  return dump;
}

std::vector<std::string> Log_Lines(const std::string& log) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < log.size();) {
    const std::size_t end = log.find('\n', start);
    std::string line = log.substr(start, end - start);
    const std::size_t error = line.find(", ERROR: ");
    if (error != std::string::npos) {
      const std::size_t message = line.find(", ", error + 9);
      EXPECT_GT(line.size(), message + 2) << "no diagnostic message: " << line;
      line = line.substr(0, message) + ", <message>";
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

void Load_Sample_Installation(const Backend& backend) {
  Reset_Databases(backend);
  Apply_Schema(backend, "source");
  Apply_Schema(backend, "target");
  SqlSession source(backend.source_dsn);
  Apply_Sample(source, "source");
  SqlSession target(backend.target_dsn);
  Apply_Sample(target, "target");
}

void Sample_Run_Test::SetUp() {
  Installation_Test::SetUp();
  if (IsSkipped() || HasFatalFailure()) return;
  Apply_Samples();
}

void Sample_Run_Test::Apply_Samples() {
  SqlSession source(GetParam().source_dsn);
  Apply_Sample(source, "source");
  SqlSession target(GetParam().target_dsn);
  Apply_Sample(target, "target");
}

void Sample_Run_Test::Fresh_Installation() { Load_Sample_Installation(GetParam()); }

}  // namespace wendro::test
