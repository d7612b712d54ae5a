#pragma once
// The account file: the run's account as a plain-text table beside the run
// log, replaced by every run. Fixed columns, one row per line, so that an
// operator reads it in an editor and a script splits it on blanks.

#include <string>
#include <vector>

namespace wendro::log {

inline constexpr const char* kAccountPath = "../../Quorvalis_php/log/WendroRun#Bilanz.txt";

// The account's verdict line: "ERGEBNIS: Alles übernommen und geprüft." only
// when every link of the chain of counts holds, from the rows the source held
// to the rows read back from the target; otherwise "NICHT vollständig" with
// the number of broken links.
std::string Verdict_Line();

// Whether the verdict is clean: the run came to its end, reached the target
// and no link of the chain of counts is broken ("Alles übernommen").
bool Verdict_Clean();

// "Zeitüberschreitung nach N s" of a run ended for a call that waited too
// long (UTF-8, as the account's own words).
std::string Timed_Out_Words();

// The broken links, each named in one line of text (UTF-8, the tool's
// words); none when the chain holds or the run ended before the target.
std::vector<std::string> Broken_Links();

// The verdict line, a "Mangel:" line per broken link, and the lines of what
// the rules left out (which do not make the run incomplete).
std::string Verdict_Text();

// For the interactive console: the verdict line and the first broken link.
std::string Console_Verdict();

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
