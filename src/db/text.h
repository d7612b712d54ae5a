#pragma once
// Small text operations shared by the whole tool.

#include <cstddef>
#include <string_view>

namespace wendro::db {

// Letters a to z become capitals; every other byte stays as it is.
char* Upper_Case(char* text);

// Whether two names are the same but for the case of letters a to z (as
// database systems and the driver manager compare object and source names).
bool Same_Name(std::string_view a, std::string_view b);

// Removes blanks and tabs from the end of the text.
char* Trim_Right(char* text);

// Copies at most capacity - 1 bytes of value into dest and terminates it.
// Where the installation's code page is UTF-8 the copy ends after the last
// whole character that fits (log::Cut_Length).
void Copy_Text(char* dest, std::size_t capacity, std::string_view value);

// The integer value of a text read as a decimal number: leading white space
// skipped, one optional sign, then digits up to the first other character;
// 0 when there are no digits. Values beyond the 32-bit range saturate.
long Decimal_Value(std::string_view text);

}  // namespace wendro::db
