#pragma once
// The installation's code page: the one encoding of every text the tool
// writes for people to read (console, run log, account file).
//
// A line of such a text mixes two kinds of bytes:
//   - the tool's own words (format strings and literal texts), which are
//     UTF-8 in the sources and are converted here;
//   - values read from a data source or a transfer file, which are already
//     bytes in the installation's code page and are never converted.
// So a writer converts its format, not its arguments: Format_Own_Text does
// exactly that, and Own_Text converts a literal text on its own.
//
// The installation's code page is the ANSI code page on Windows (GetACP) and
// UTF-8 on Linux; the setting WENDRO_CODEPAGE names another one (see
// Accepted_Code_Page_Names). Select_Code_Page is called once at program
// start, before anything is written.
//
// Where the code page is UTF-8, values cut to a field's width never end
// inside a character (Cut_Length); in the 8-bit code pages a cut is a plain
// byte count.

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace wendro::log {

inline constexpr const char* kCodePageSetting = "WENDRO_CODEPAGE";
inline constexpr unsigned kUtf8CodePage = 65001;

// Makes the named code page the installation's one; an empty name (the
// setting not given) chooses the platform's default. Names are matched
// without regard to letter case. Returns false for an unknown name and then
// leaves the code page as it was.
bool Select_Code_Page(std::string_view name);

// Back to the platform's default (the start state).
void Reset_Code_Page();

// The Windows number of the current code page (1252, 65001, ...).
unsigned Code_Page_Number();
bool Code_Page_Is_Utf8();

// The names Select_Code_Page accepts, joined by ", ", for messages.
const std::string& Accepted_Code_Page_Names();

// The tool's own words (UTF-8) in the installation's code page. A character
// the code page does not hold becomes '?'.
std::string Own_Text(std::string_view utf8);

// vsnprintf with the format (the tool's words) converted by Own_Text and the
// arguments (values already in the code page) put in unchanged. The result is
// cut to capacity - 1 bytes by Cut_Length and always terminated; returns its
// length.
std::size_t Format_Own_Text(char* buffer, std::size_t capacity, const char* format, va_list args);

// A text in the installation's code page as UTF-8 (the Linux console).
// Bytes the code page does not define become '?'.
std::string Code_Page_To_Utf8(std::string_view text);

// A text typed by a person (UTF-8) in the installation's code page, every
// character kept: false when the text is not well-formed UTF-8 or holds a
// character the code page lacks, where Own_Text would put a '?'.
bool Utf8_To_Code_Page_Exactly(std::string_view utf8, std::string& converted);

// Whether text is well-formed UTF-8.
bool Is_Utf8(std::string_view text);

#if defined(_WIN32)
// A text in the installation's code page as UTF-16 (a Windows console).
std::wstring Code_Page_To_Wide(std::string_view text);
#endif

// The length of the longest head of value that holds at most max_bytes bytes
// and does not end inside a character. In UTF-8 a byte that does not begin a
// well-formed sequence counts as one character of its own; in the 8-bit code
// pages every byte is a character.
std::size_t Cut_Length(std::string_view value, std::size_t max_bytes);

}  // namespace wendro::log
