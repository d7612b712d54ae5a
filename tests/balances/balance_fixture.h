#pragma once
// A balance migration test on one backend: both databases with their schemas,
// a tool root whose working directory is the process's, and the tool's
// connection to one side.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "balances/balances.h"
#include "db/connection.h"
#include "support/test_env.h"

namespace wendro::balances {

class BalanceTest : public testing::TestWithParam<test::Backend> {
 protected:
  void SetUp() override {
    if (GetParam().postgres) WENDRO_REQUIRE_PG();
    test::Reset_Tool_State();
    test::Reset_Databases(GetParam());
    test::Apply_Schema(GetParam(), "source");
    test::Apply_Schema(GetParam(), "target");
    cwd_.emplace(root_.Work());
  }
  void TearDown() override {
    test::Reset_Tool_State();
    cwd_.reset();
  }

  void Connect(const std::string& dsn) { ASSERT_EQ(test::Connect_Tool(dsn), 0); }
  void Load(const std::string& dsn, const std::string& fixture) {
    test::SqlSession session(dsn);
    session.Exec_Script(test::Read_File(test::Fixture_Path(fixture)));
  }
  std::string Work_File(const std::string& name) const { return test::Read_File(root_.Work_File(name)); }

  test::Tool_Root root_;

 private:
  std::optional<test::Scoped_Cwd> cwd_;
};

// Console output of fn (the tool writes its failure messages to stdout).
template <typename Fn>
std::string Console_Of(Fn&& fn) {
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}

}  // namespace wendro::balances
