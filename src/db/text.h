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

// The text without the blanks and tabs at its end.
std::string_view Trimmed(std::string_view text);

// Whether a value as written and the value a row holds are the same: texts
// byte for byte once right-trimmed (NULL reads back as an empty text, so it
// agrees with an empty value); in a column the catalog or the driver
// describes as numeric, decimal numbers as numbers ("05" and "5.0" agree
// with "5"), blanks in front of the number aside, as the servers read them.
// The comparison of a refused insert's row and the read-back both decide so.
bool Values_Agree(std::string_view written, std::string_view found, bool numeric);

}  // namespace wendro::db
