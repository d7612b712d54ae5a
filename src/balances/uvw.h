#pragma once
// Uvw numbers of balance positions. A device type has a type balance table
// ("S" and the code) whose positions number their values; every balance table
// of that type takes a value's number from there, and a value the type table
// does not number gets a fresh one above every number in use.

#include <cstddef>
#include <string>
#include <string_view>

namespace wendro::balances {

// MsdUvw holds three characters.
inline constexpr std::size_t kUvwDigits = 3;
// Numbers below this one are kept for the type balance tables' own values.
inline constexpr long kFirstFreshUvw = 7;

// The name of the type balance table for a device type code. Device types
// that share their balance numbering with another one are mapped to it first.
std::string Type_Balance_Table(std::string_view device_type);

// A fresh number, given the highest number in use (as text; empty when none):
// its leading decimal digits plus one, never below kFirstFreshUvw. A text
// that does not begin with a digit counts as 0.
std::string Fresh_Uvw(std::string_view highest_in_use);

// Whether a number fits the three characters of MsdUvw.
bool Fits_Uvw(std::string_view number);

}  // namespace wendro::balances
