#pragma once
// Console texts: the one way every message reaches standard output or
// standard error.
//
// The text is formatted by Format_Own_Text (the tool's words converted to the
// installation's code page, values as they are) and then written so that the
// operator can read it:
//   - Windows, the stream is a console: as UTF-16 through WriteConsoleW, so
//     every console code page shows it right; the console's code page is
//     left alone;
//   - Windows, the stream is redirected to a file or a pipe: the bytes in the
//     installation's code page;
//   - Linux: in the terminal's encoding, UTF-8.

#include <cstdio>
#include <string>
#include <string_view>

namespace wendro::log {

void Console_Printf(std::FILE* stream, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Writes a text that is already in the installation's code page.
void Write_Console(std::FILE* stream, std::string_view text);

// A file's path as the system gives it: on Windows wide, which holds every
// character of a folder's name, also one the ANSI code page lacks; on Linux
// the bytes of the file system.
#if defined(_WIN32)
using System_Path = std::wstring;
#else
using System_Path = std::string;
#endif

// Writes a line of a label (a text in the installation's code page) and a
// path as the system gives it, the path never decoded in the installation's
// code page: on a Windows console as wide text; to a Windows file or pipe in
// the installation's code page; on Linux its bytes as they are.
void Write_Path_Line(std::FILE* stream, std::string_view label, const System_Path& path);

#if defined(_WIN32)
// The console (a HANDLE) behind a stream, input or output, or nullptr when
// the stream is a file or a pipe.
void* Console_Of(std::FILE* stream);
#endif

}  // namespace wendro::log
