#pragma once
// The cut-values file beside the names file: one line for every value that
// the export read cut to the width its field holds, with its table, the key
// of its record, its column and its length before and after (bytes in the
// installation's code page; "?" where the driver did not tell).
//
//   Zcs1140Trm<TAB>HALLE1<TAB>TrmTxt<TAB>72<TAB>50
//
// A key of several columns is joined by "/". Each run replaces the previous
// run's file; it is flushed after each line, as the names file.

#include <cstddef>
#include <string_view>

namespace wendro::log {

inline constexpr const char* kCutValuesPath = "../../Quorvalis_php/log/WendroRun#Gekuerzt.txt";
inline constexpr const char* kCutValuesName = "WendroRun#Gekuerzt.txt";

// Starts this run's file (its header line only). A file that cannot be
// created is noted in the account; the run goes on.
void Start_Cut_Values_File();

// One line, and the value counted in the account under its table and column.
// before: -1 where the driver did not tell the length; width: the
// characters the field holds.
void Name_Cut_Value(std::string_view table, std::string_view key, std::string_view column, long long before,
                    std::size_t after, std::size_t width);

void Close_Cut_Values_File();

}  // namespace wendro::log
