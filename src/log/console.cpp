/*
 * Writes text to a stream in the form its destination can show, asking on each call whether a
 * Windows console is behind it. Console_Printf formats into a stack buffer and keeps the console
 * lock from blanking the progress line until it is drawn again. Write_Console and Write_Path_Line
 * take no lock themselves, so a caller that shares the console with the progress line holds it
 * around them.
 */
#include "log/console.h"

#include <cstdarg>
#include <string>

#include "log/codepage.h"
#include "log/progress.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#endif

namespace wendro::log {
namespace {

constexpr std::size_t kConsoleLineCapacity = 5000;

#if defined(_WIN32)

bool Write_Wide(HANDLE console, const std::wstring& converted) {
  // Neither caller passes an empty text, so an empty conversion has failed; false sends them on to
  // writing bytes.
  if (converted.empty()) return false;
  // The same line ends as text mode writes to a console.
  std::wstring lines;
  lines.reserve(converted.size() + 8);
  for (wchar_t c : converted) {
    if (c == L'\n') lines += L'\r';
    lines += c;
  }
  DWORD written = 0;
  return WriteConsoleW(console, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr) != 0;
}

#endif

}  // namespace

#if defined(_WIN32)
void* Console_Of(std::FILE* stream) {
  const intptr_t os_handle = _get_osfhandle(_fileno(stream));
  if (os_handle == -1) return nullptr;
  HANDLE handle = reinterpret_cast<HANDLE>(os_handle);
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console handle, which makes it the test that tells a
  // console from a file or a pipe.
  return GetConsoleMode(handle, &mode) ? handle : nullptr;
}
#endif

void Write_Console(std::FILE* stream, std::string_view text) {
  if (text.empty()) return;
#if defined(_WIN32)
  if (HANDLE console = static_cast<HANDLE>(Console_Of(stream))) {
    // WriteConsoleW goes past the stream's buffer; without the flush, text buffered earlier would
    // appear after this one.
    std::fflush(stream);
    if (Write_Wide(console, Code_Page_To_Wide(text))) return;
  }
  std::fwrite(text.data(), 1, text.size(), stream);
#else
  const std::string utf8 = Code_Page_To_Utf8(text);
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
#endif
}

void Write_Path_Line(std::FILE* stream, std::string_view label, const System_Path& path) {
#if defined(_WIN32)
  if (HANDLE console = static_cast<HANDLE>(Console_Of(stream))) {
    std::fflush(stream);
    if (Write_Wide(console, Code_Page_To_Wide(label) + path + L"\n")) return;
  }
  std::string utf8;
  const int size = static_cast<int>(path.size());
  // This first call only asks for the size. With an explicit length no terminator is counted, and
  // an empty path gives 0 and leaves utf8 empty.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, path.data(), size, nullptr, 0, nullptr, nullptr);
  if (bytes > 0) {
    utf8.assign(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.data(), size, utf8.data(), bytes, nullptr, nullptr);
  }
  const std::string text = std::string(label) + Own_Text(utf8) + "\n";
  std::fwrite(text.data(), 1, text.size(), stream);
#else
  const std::string text = Code_Page_To_Utf8(label) + path + "\n";
  std::fwrite(text.data(), 1, text.size(), stream);
#endif
}

void Console_Printf(std::FILE* stream, const char* format, ...) {
  char line[kConsoleLineCapacity];
  va_list args;
  va_start(args, format);
  const std::size_t length = Format_Own_Text(line, sizeof line, format, args);
  va_end(args);
  // A message never continues the progress line, and the line comes back
  // below a finished message.
  const auto hold = progress::Hold_Console();
  const bool progress_shown = progress::Make_Room();
  Write_Console(stream, std::string_view(line, length));
  // Text without a line end, also one cut at 4999 bytes, leaves the cursor on its own line, where
  // a redraw starting with "\r" would write over it.
  if (progress_shown && length > 0 && line[length - 1] == '\n') {
    // The progress line goes to stderr while stream may be a buffered stdout, so the message has
    // to be out first.
    std::fflush(stream);
    progress::Resume();
  }
}

}  // namespace wendro::log
