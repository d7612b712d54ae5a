/*
 * Checks how the run log appends lines and moves itself to a backup once it grows past the
 * rotation threshold. Each test works in its own temporary root, because the log path is relative
 * to the working directory.
 */
#include "log/run_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_env.h"

namespace wendro::log {
namespace {

class RunLogTest : public testing::Test {
 protected:
  test::Tool_Root root_;
  // Must stay below root_: it needs that folder when built and is destroyed first.
  test::Scoped_Cwd cwd_{root_.Work()};
};

TEST_F(RunLogTest, AppendsLinesUnchanged) {
  Write_Log(kRunLogPath, "100% sicher, %s %d");
  Log_Printf("%s", "\nmarke");
  EXPECT_EQ(root_.Run_Log(), "100% sicher, %s %d\n\nmarke\n");
}

// The line that carries the file past 10 MiB goes with it into the backup.
TEST_F(RunLogTest, RotatesOnlyPastTheThreshold) {
  const std::string line(99, 'x');  // 100 bytes with its line end
  // The 100 bytes of the next line bring the file exactly to the threshold, which does not rotate
  // yet.
  test::Write_File(root_.Run_Log_Path(), std::string(kRotationThreshold - 100, 'a'));
  Write_Log(kRunLogPath, line.c_str());
  EXPECT_EQ(std::filesystem::file_size(root_.Run_Log_Path()), static_cast<std::uintmax_t>(kRotationThreshold));
  EXPECT_FALSE(test::File_Exists(root_.Backup_Path()));

  Write_Log(kRunLogPath, "");  // one byte more
  EXPECT_FALSE(test::File_Exists(root_.Run_Log_Path()));
  ASSERT_TRUE(test::File_Exists(root_.Backup_Path()));
  EXPECT_EQ(std::filesystem::file_size(root_.Backup_Path()), static_cast<std::uintmax_t>(kRotationThreshold + 1));

  Write_Log(kRunLogPath, "neu");
  EXPECT_EQ(root_.Run_Log(), "neu\n");
}

TEST_F(RunLogTest, RotationReplacesTheOldBackup) {
  test::Write_File(root_.Backup_Path(), "alte Sicherung\n");
  test::Write_File(root_.Run_Log_Path(), std::string(kRotationThreshold, 'a'));
  Write_Log(kRunLogPath, "x");
  EXPECT_FALSE(test::File_Exists(root_.Run_Log_Path()));
  // The threshold plus "x" and its line end makes 2 bytes more; the old backup's text would change
  // this size.
  EXPECT_EQ(std::filesystem::file_size(root_.Backup_Path()), static_cast<std::uintmax_t>(kRotationThreshold + 2));
}

TEST_F(RunLogTest, MissingFolderLosesTheLineSilently) {
  std::filesystem::remove_all(root_.Root() + "/Quorvalis_php");
  Write_Log(kRunLogPath, "verloren");
  EXPECT_FALSE(test::File_Exists(root_.Run_Log_Path()));
}

}  // namespace
}  // namespace wendro::log
