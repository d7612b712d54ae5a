/*
 * Appends lines to log files, opening and closing the file for each append so that no stream stays
 * open between calls. Log_Printf formats into one static buffer, which the next call overwrites,
 * and either writes the line or adds it to the held text. When the file has grown past
 * kRotationThreshold, the run log becomes the backup. Files_Writable stands apart and tries out
 * paths without writing to them.
 */
#include "log/run_log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "log/account.h"
#include "log/codepage.h"

namespace wendro::log {
namespace {
char g_line[kLogLineCapacity];
bool g_holding = false;
std::string g_held;  // every held line with its line end
bool g_counting_losses = false;
}

char* Log_Line_Buffer() { return g_line; }

namespace {
// Appends text to the file at path, and a line end when it has none of its
// own (held lines carry theirs).
// Lines that do not reach the run log are counted in the account: a full
// disk otherwise leaves a log that ends mid-line without a word.
void Count_Lost(const char* text, bool line_end, int error) {
  // A single line "a" with line_end set counts 1; held text "a\nb\n" without it counts 2.
  long long lines = line_end ? 1 : 0;
  for (const char* c = text; *c != '\0'; ++c) lines += *c == '\n';
  account::Run_Info::Lost_Lines& lost = account::Run().log_lost;
  if (lost.lines == 0) lost.why = error != 0 ? std::strerror(error) : "?";
  lost.lines += lines;
}

void Append_Lines(const char* path, const char* text, bool line_end) {
  // Write_Log also takes other paths, and their losses do not belong in the run log's count.
  const bool counted = g_counting_losses && std::strcmp(path, kRunLogPath) == 0;
  errno = 0;
  std::FILE* file = std::fopen(path, "a");
  if (file == nullptr) {
    if (counted) Count_Lost(text, line_end, errno);
    return;
  }
  bool written = std::fputs(text, file) >= 0;
  if (line_end && std::fputc('\n', file) == EOF) written = false;
  // After an append the position is the end of the file, so this is its whole size; it has to be
  // read before the close.
  const long size = std::ftell(file);
  // Buffered bytes may reach the disk only here, so a full disk can show up first as a failed
  // close.
  if (std::fclose(file) != 0) written = false;
  if (!written && counted) Count_Lost(text, line_end, errno);
  if (size > kRotationThreshold) {
    // On Windows rename fails when the target exists, so the old backup has to go first.
    std::remove(kRunLogBackupPath);
    std::rename(kRunLogPath, kRunLogBackupPath);
  }
}
}  // namespace

void Write_Log(const char* path, const char* text) { Append_Lines(path, text, true); }

void Log_Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Format_Own_Text(g_line, sizeof g_line, format, args);
  va_end(args);
  if (g_holding) {
    g_held += g_line;
    g_held += '\n';
    return;
  }
  Write_Log(kRunLogPath, g_line);
}

void Count_Lost_Run_Log_Lines(bool on) { g_counting_losses = on; }

void Hold_Lines() { g_holding = true; }

void Write_Held_Lines() {
  g_holding = false;
  // The held lines go out in one append, so a rotation cannot split them between the log and its
  // backup.
  if (!g_held.empty()) Append_Lines(kRunLogPath, g_held.c_str(), false);
  g_held.clear();
}

// Only the text is dropped; holding stays on until Write_Held_Lines.
void Drop_Held_Lines() { g_held.clear(); }

std::string Full_Path(const char* relative) {
#if defined(_WIN32)
  char buffer[MAX_PATH * 4];
  const DWORD length = GetFullPathNameA(relative, sizeof buffer, buffer, nullptr);
  // For a buffer that is too small the call returns the size it needs and gives no path, hence the
  // test against the size.
  if (length == 0 || length >= sizeof buffer) return relative;
  return std::string(buffer, length);
#else
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(relative, error).lexically_normal();
  return error ? std::string(relative) : path.string();
#endif
}

bool Files_Writable(std::initializer_list<const char*> paths, Unwritable_File& failure) {
  std::vector<const char*> created;
  bool writable = true;
  for (const char* path : paths) {
    // The append below creates a missing file, so whether it was there has to be found out first.
    std::FILE* existing = std::fopen(path, "r");
    if (existing != nullptr) std::fclose(existing);
    errno = 0;
    // Append mode leaves the content of an existing file alone, where "w" would empty it.
    std::FILE* file = std::fopen(path, "a");
    const int error = errno;
    if (file != nullptr && std::fclose(file) == 0) {
      if (existing == nullptr) created.push_back(path);
      continue;
    }
    if (file != nullptr && existing == nullptr) created.push_back(path);
    const std::string relative(path);
    const std::size_t slash = relative.find_last_of("/\\");
    // For "log/run.txt" the folder is the full path of "log" and the name "run.txt"; a bare name
    // takes the working directory.
    failure.folder = Full_Path(slash == std::string::npos ? "." : relative.substr(0, slash).c_str());
    failure.name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    failure.reason = error != 0 ? std::strerror(error) : "?";
    writable = false;
    break;
  }
  // Runs after success and failure alike, so the check leaves no empty files of its own behind.
  for (const char* path : created) std::remove(path);
  return writable;
}

}  // namespace wendro::log
