#pragma once
// The run log: one plain line per call, no prefix, rotated into a single
// backup once it grows past 10 MiB.

#include <cstddef>
#include <initializer_list>
#include <string>

namespace wendro::log {

inline constexpr const char* kRunLogPath = "../../Quorvalis_php/log/WendroRun#Log.txt";
inline constexpr const char* kRunLogBackupPath = "../../Quorvalis_php/log/WendroRun#Log_bak.txt";
inline constexpr long kRotationThreshold = 10485760;

// Appends text and a line end to the file at path. A file that cannot be
// opened loses the line silently; the run goes on. Rotation always works on
// the fixed run-log path and its backup.
void Write_Log(const char* path, const char* text);

// The shared log line buffer: callers format one line at a time into it and
// hand it to Write_Log.
inline constexpr std::size_t kLogLineCapacity = 5000;
char* Log_Line_Buffer();

// printf-style formatting into the log line buffer, then Write_Log to the run
// log. The buffer bounds the line; a longer line is cut. The format is the
// tool's own words and comes out in the installation's code page; the
// arguments are values in that code page already (Format_Own_Text).
void Log_Printf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// While lines are held, Log_Printf keeps its lines in order instead of
// writing them; Write_Held_Lines writes them (and stops holding),
// Drop_Held_Lines forgets them. A batch of target rows holds its lines until
// its records' outcomes are final.
void Hold_Lines();
void Write_Held_Lines();
// From the run's start on (once the log folder was found writable), every
// run-log line that a failed write loses is counted in the account.
void Count_Lost_Run_Log_Lines(bool on);
void Drop_Held_Lines();

// The full path of a file named relative to the working directory, in the
// bytes the file functions take (on Windows the ANSI code page of the
// installation's file names); the relative path where the system tells none.
std::string Full_Path(const char* relative);

// A file of the run's record that cannot be written: its folder (full path),
// its name and the operating system's reason.
struct Unwritable_File {
  std::string folder;
  std::string name;
  std::string reason;
};

// Whether each file can be written, tried by creating it or opening it for
// appending, which leaves an existing file as it is. A file this call
// created is removed again, so that a refusal leaves nothing behind; false
// for the first file that cannot be written, described in failure.
bool Files_Writable(std::initializer_list<const char*> paths, Unwritable_File& failure);

}  // namespace wendro::log
