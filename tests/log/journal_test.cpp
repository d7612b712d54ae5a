// The journal of rows written, most of it in a temporary file: it gives back
// what the import put in, in order, after batches that were done again or
// lost across the file's blocks, and a temporary file that cannot be made
// stops the read-back check with its own reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "log/account.h"
#include "support/test_env.h"
#include "verify/read_back.h"

namespace wendro {
namespace {

namespace account = log::account;
using account::Target;

// Imports lines [from, to) of the reader table; try_number goes into the
// entry's Uvw, so that a line done again shows which attempt the journal
// kept.
void Import_Lines(long long from, long long to, int try_number) {
  for (long long line = from; line < to; ++line) {
    account::Line_Read(Target::Zcs401Zls);
    account::Work_Uvw(std::to_string(try_number));
    account::Imported(Target::Zcs401Zls, account::Outcome::Inserted);
  }
}

std::vector<account::Journal_Entry> Entries() {
  std::vector<account::Journal_Entry> entries;
  account::Journal_Reader reader;
  account::Journal_Entry entry;
  while (reader.Next(entry)) entries.push_back(entry);
  return entries;
}

class Journal : public testing::Test {
 protected:
  void SetUp() override {
    test::Reset_Tool_State();
    account::Keep_Journal(true);
  }
  void TearDown() override { test::Reset_Tool_State(); }
};

TEST_F(Journal, BatchesDoneAgainOrLostCutItBackAcrossItsBlocks) {
  struct Case {
    const char* name;
    long long batch_start;  // lines before the batch
    long long batch_lines;
    bool undone;  // done again (the lines come once more), else lost
  };
  // The journal keeps 4,096 entries in memory: cuts inside the memory
  // block, inside the file, and across both.
  const Case cases[] = {
      {"within memory", 100, 200, true},
      {"back into the file", 5000, 4000, true},
      {"lost back into the file", 5000, 4000, false},
      {"from the start", 0, 9000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Import_Lines(0, c.batch_start, 1);
    test::Tool_Account().Begin_Batch();
    Import_Lines(c.batch_start, c.batch_start + c.batch_lines, 1);
    long long lines = c.batch_start + c.batch_lines;
    if (c.undone) {
      test::Tool_Account().Batch_Undone();
      Import_Lines(c.batch_start, c.batch_start + c.batch_lines, 2);
    } else {
      test::Tool_Account().Batch_Lost();
      lines = c.batch_start;
    }
    Import_Lines(lines, lines + 300, 3);
    const long long kept = (c.undone ? c.batch_start + c.batch_lines : c.batch_start) + 300;
    ASSERT_EQ(account::Journal_Size(), kept);
    const std::vector<account::Journal_Entry> entries = Entries();
    ASSERT_EQ(static_cast<long long>(entries.size()), kept);
    EXPECT_FALSE(account::Journal_Failed());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto index = static_cast<long long>(i);
      int expected_try = 1;
      if (index >= kept - 300) {
        expected_try = 3;
      } else if (index >= c.batch_start) {
        expected_try = 2;
      }
      ASSERT_EQ(account::View(entries[i].uvw), std::to_string(expected_try)) << "entry " << i;
      ASSERT_EQ(entries[i].table, static_cast<std::uint8_t>(Target::Zcs401Zls));
    }
  }
}

TEST_F(Journal, TemporaryFileThatCannotBeMadeStopsTheCheck) {
  const char* before = std::getenv("TMPDIR");
  const std::string kept = before != nullptr ? before : "";
  setenv("TMPDIR", "/nonexistent/wendro-no-folder", 1);
  test::Tool_Root root;
  {
    test::Scoped_Cwd cwd(root.Work());
    Import_Lines(0, 5000, 1);
    EXPECT_TRUE(account::Journal_Failed());
    verify::Check_Written_Rows();
  }
  if (before != nullptr) {
    setenv("TMPDIR", kept.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_TRUE(account::Check().broken);
  EXPECT_TRUE(account::Check().journal_lost);
  EXPECT_EQ(account::Check().checked, 0);
  EXPECT_NE(root.Run_Log().find("nicht geschrieben oder gelesen: Rücklesen abgebrochen."), std::string::npos)
      << root.Run_Log();
}

}  // namespace
}  // namespace wendro
