// The sorts that keep the read-back's memory flat: records come back in key
// order with their bytes, from memory or merged from runs in a temporary
// file, and a temporary file that cannot be made is reported, never passed
// over.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "verify/spill_sort.h"

namespace wendro::verify {
namespace {

// The bytes of record i: of a length that varies, so that records straddle
// the merge's read buffers.
std::string Bytes_Of(std::uint64_t i) { return std::string(i % 97, static_cast<char>('a' + i % 26)) + std::to_string(i); }

TEST(SpillSort, GivesEveryRecordBackInKeyOrder) {
  // None, in memory, several runs in the file, and more runs than one
  // merge takes (merged into longer runs first).
  for (const std::uint64_t count : {0ULL, 1ULL, 1000ULL, 40000ULL, 250000ULL}) {
    std::vector<Sort_Key> keys;
    // Majors repeat, so that the minor decides among them.
    for (std::uint64_t i = 0; i < count; ++i) keys.push_back(Sort_Key{(i * 7919) % 501, i});
    std::mt19937 shuffle(42);
    std::shuffle(keys.begin(), keys.end(), shuffle);
    Spill_Sort sort;
    for (const Sort_Key& key : keys) ASSERT_TRUE(sort.Add(key, Bytes_Of(key.minor)));
    ASSERT_TRUE(sort.Finish());
    std::sort(keys.begin(), keys.end());
    Sort_Key key;
    std::string bytes;
    std::size_t n = 0;
    for (; sort.Next(key, bytes); ++n) {
      ASSERT_LT(n, keys.size());
      ASSERT_EQ(key, keys[n]) << count << " records, record " << n;
      ASSERT_EQ(bytes, Bytes_Of(key.minor));
    }
    EXPECT_EQ(n, keys.size());
    EXPECT_FALSE(sort.Failed());
  }
}

TEST(SpillSort, TemporaryFolderThatIsNotThereFailsTheSort) {
  const char* before = std::getenv("TMPDIR");
  const std::string kept = before != nullptr ? before : "";
  setenv("TMPDIR", "/nonexistent/wendro-no-folder", 1);
  Spill_Sort sort;
  bool added = true;
  for (std::uint64_t i = 0; i < 40000 && added; ++i) added = sort.Add(Sort_Key{i, 0}, Bytes_Of(i));
  EXPECT_FALSE(added);
  EXPECT_TRUE(sort.Failed());
  Sort_Key key;
  std::string bytes;
  EXPECT_FALSE(sort.Next(key, bytes));
  if (before != nullptr) {
    setenv("TMPDIR", kept.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

}  // namespace
}  // namespace wendro::verify
