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
#include <string_view>

namespace wendro::log {

void Console_Printf(std::FILE* stream, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Writes a text that is already in the installation's code page.
void Write_Console(std::FILE* stream, std::string_view text);

#if defined(_WIN32)
// The console (a HANDLE) behind a stream, input or output, or nullptr when
// the stream is a file or a pipe.
void* Console_Of(std::FILE* stream);
#endif

}  // namespace wendro::log
