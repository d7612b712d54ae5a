#include "log/run_log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "log/codepage.h"

namespace wendro::log {
namespace {
char g_line[kLogLineCapacity];
bool g_holding = false;
std::string g_held;  // every held line with its line end
}

char* Log_Line_Buffer() { return g_line; }

namespace {
// Appends text to the file at path, and a line end when it has none of its
// own (held lines carry theirs).
void Append_Lines(const char* path, const char* text, bool line_end) {
  std::FILE* file = std::fopen(path, "a");
  if (file == nullptr) return;
  std::fputs(text, file);
  if (line_end) std::fputc('\n', file);
  const long size = std::ftell(file);
  std::fclose(file);
  if (size > kRotationThreshold) {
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

void Hold_Lines() { g_holding = true; }

void Write_Held_Lines() {
  g_holding = false;
  if (!g_held.empty()) Append_Lines(kRunLogPath, g_held.c_str(), false);
  g_held.clear();
}

void Drop_Held_Lines() { g_held.clear(); }

}  // namespace wendro::log
