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

// The head that stands in the account file while the run is under way:
// run, start, where the names of the records not taken go, and
// "Lauf nicht beendet". A run that is killed leaves it so.
std::string Account_Head_Text();
bool Write_Account_Head();

// Writes the account file. A file that cannot be written is named on the
// console and in the run log; false then. Nothing else changes.
bool Write_Account_File();

}  // namespace wendro::log
