#include "log/run_log.h"

#include <cstdarg>
#include <cstdio>

#include "log/codepage.h"

namespace wendro::log {
namespace {
char g_line[kLogLineCapacity];
}

char* Log_Line_Buffer() { return g_line; }

void Write_Log(const char* path, const char* text) {
  std::FILE* file = std::fopen(path, "a");
  if (file == nullptr) return;
  std::fprintf(file, "%s\n", text);
  const long size = std::ftell(file);
  std::fclose(file);
  if (size > kRotationThreshold) {
    std::remove(kRunLogBackupPath);
    std::rename(kRunLogPath, kRunLogBackupPath);
  }
}

void Log_Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Format_Own_Text(g_line, sizeof g_line, format, args);
  va_end(args);
  Write_Log(kRunLogPath, g_line);
}

}  // namespace wendro::log
