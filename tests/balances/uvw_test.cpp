/*
 * Checks the rules behind the MsdUvw numbers without a database: which type balance table a device
 * type uses, how a fresh number is derived, and which numbers fit the column.
 */
#include "balances/uvw.h"

#include <gtest/gtest.h>

namespace wendro::balances {
namespace {

TEST(UvwTest, TypeBalanceTable) {
  struct Case {
    const char* device_type;
    const char* table;
  };
  // 3418-001 is mapped as a whole code, but 3689 as a prefix of any length beyond it; 368 is too
  // short for that and just gets the S in front.
  const Case cases[] = {
      {"3527-020", "S3527-020"}, {"3418-001", "S3418-010"}, {"3418-010", "S3418-010"},
      {"3418-0011", "S3418-0011"},  // only the exact code is mapped
      {"3689-010", "S3689-250"}, {"3689-614", "S3689-250"}, {"3689", "S3689-250"},
      {"368", "S368"},           {"", "S"},
  };
  for (const Case& c : cases) EXPECT_EQ(Type_Balance_Table(c.device_type), c.table) << c.device_type;
}

TEST(UvwTest, FreshNumberIsOneAboveTheHighestAndNeverBelowSeven) {
  struct Case {
    const char* highest;
    const char* fresh;
  };
  const Case cases[] = {
      {"", "7"},      {"0", "7"},    {"4", "7"},      {"6", "7"},   {"7", "8"},     {"12", "13"},
      {"0012", "13"}, {"12x", "13"}, {"x12", "7"},    {"-20", "7"}, {" 12", "7"},   {"998", "999"},
      {"999", "1000"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fresh_Uvw(c.highest), c.fresh) << '"' << c.highest << '"';
  // Twenty digits exceed 64 bits; the result must not wrap round to a small number that would fit.
  EXPECT_FALSE(Fits_Uvw(Fresh_Uvw("99999999999999999999")));
}

TEST(UvwTest, OnlyThreeCharactersFit) {
  EXPECT_TRUE(Fits_Uvw(""));
  EXPECT_TRUE(Fits_Uvw("7"));
  EXPECT_TRUE(Fits_Uvw("999"));
  EXPECT_FALSE(Fits_Uvw("1000"));
}

}  // namespace
}  // namespace wendro::balances
