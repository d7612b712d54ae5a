#pragma once
// The not-taken file beside the account: one line for every record that did
// not arrive in the target, with its table, tenant, key and reason. Unlike
// the run log it is never rotated, so every name of a run survives however
// many there are; each run replaces the previous run's file.
//
//   Zcs119Msd<TAB>01000/1<TAB>SALDO3<TAB>7<TAB>Verbindung verloren (08S01/35)
//
// Tenant "-" for the tables written once; one field per key column; the
// reason last. Values are written as they came, control bytes as '?'.

#include <span>
#include <string>
#include <string_view>

namespace wendro::log {

inline constexpr const char* kNotTakenPath = "../../Quorvalis_php/log/WendroRun#NichtUebernommen.txt";
inline constexpr const char* kNotTakenName = "WendroRun#NichtUebernommen.txt";

// Starts this run's file (empty but for its header line). A file that
// cannot be created is noted in the account; the run goes on.
void Start_Not_Taken_File();

// One line; the file is flushed after each, so that a killed run keeps the
// names it wrote.
void Name_Not_Taken(std::string_view table, std::string_view tenant, std::span<const std::string> key,
                    std::string_view reason);

void Close_Not_Taken_File();

}  // namespace wendro::log
