#pragma once
// The account file: the run's account as a plain-text table beside the run
// log, replaced by every run. Fixed columns, one row per line, so that an
// operator reads it in an editor and a script splits it on blanks.

#include <string>

namespace wendro::log {

inline constexpr const char* kAccountPath = "../../Quorvalis_php/log/WendroRun#Bilanz.txt";

// The account's closing line: everything arrived and was checked, or how
// many records did not arrive or differ.
std::string Verdict_Line();

// The whole account as text, lines ended by '\n'.
std::string Account_Text();

// Writes the account file. A file that cannot be written is named on the
// console and in the run log; false then. Nothing else changes.
bool Write_Account_File();

}  // namespace wendro::log
