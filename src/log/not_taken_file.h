#pragma once
// The not-taken file beside the account: one line for every record that did
// not arrive in the target, with its table, tenant, key and reason. Unlike
// the run log it is never rotated, so every name of a run survives however
// many there are; each run replaces the previous run's file.
//
//   Zcs119Msd<TAB>01000/1<TAB>SALDO3<TAB>7<TAB><TAB>Verbindung verloren (08S01/35)
//
// Tenant "-" for the tables written once; three key fields on every line,
// the first ones holding the key's columns and the rest empty, so that the
// file opens as a table whose reason stands in one column; the reason last.
// Values are written as they came, control bytes as '?'.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace wendro::log {

inline constexpr const char* kNotTakenPath = "../../Quorvalis_php/log/WendroRun#NichtUebernommen.txt";
inline constexpr const char* kNotTakenName = "WendroRun#NichtUebernommen.txt";
// The most key columns of a target table.
inline constexpr std::size_t kNotTakenKeyColumns = 3;

// Starts this run's file (empty but for its header line). A file that
// cannot be created is noted in the account; the run goes on.
void Start_Not_Taken_File();

// One line; the file is flushed after each, so that a killed run keeps the
// names it wrote.
void Name_Not_Taken(std::string_view table, std::string_view tenant, std::span<const std::string> key,
                    std::string_view reason);

// While names are held, Name_Not_Taken keeps its lines instead of writing
// them, as the run log's held lines: a batch of target rows holds them until
// its records' outcomes are final. Write_Held_Names writes them (and stops
// holding), Drop_Held_Names forgets them.
void Hold_Names();
void Write_Held_Names();
void Drop_Held_Names();

void Close_Not_Taken_File();

}  // namespace wendro::log
