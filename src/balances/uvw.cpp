/*
 * Names type balance tables and makes fresh numbers as text. Fresh_Uvw does not look at the width
 * of its result; Fits_Uvw is the separate test for that.
 */
#include "balances/uvw.h"

namespace wendro::balances {
namespace {

// Far above any number that fits; keeps the reading from overflowing.
constexpr long kReadingCap = 1000000000L;

long Leading_Digits(std::string_view text) {
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value >= kReadingCap) return kReadingCap;
  }
  return value;
}

}  // namespace

std::string Type_Balance_Table(std::string_view device_type) {
  std::string code(device_type);
  if (code == "3418-001") code = "3418-010";
  // Matches by prefix: 3689-100 gives S3689-250.
  if (code.starts_with("3689")) code = "3689-250";
  return "S" + code;
}

std::string Fresh_Uvw(std::string_view highest_in_use) {
  const long highest = Leading_Digits(highest_in_use);
  // Highest "12" gives "13"; "3" or an empty text gives "7".
  return std::to_string(highest >= kFirstFreshUvw ? highest + 1 : kFirstFreshUvw);
}

bool Fits_Uvw(std::string_view number) { return number.size() <= kUvwDigits; }

}  // namespace wendro::balances
