#pragma once
// The credentials file: two-line records whose values are stored enciphered.
//
//   first line:   <ignored>;<name>;<ignored>
//   second line:  <number>;<key>;<value in hexadecimal digits>
//
// Lines 1 and 2 form the first record, lines 3 and 4 the second, and so on;
// there is no header or comment syntax, so any extra line shifts the pairing
// of every line after it.

#include <cstddef>
#include <string>

namespace wendro::config {

// Relative to the working directory, with backslashes as separators.
inline constexpr const char* kCredentialsPath = "..\\..\\Files\\Quorvalis.Ini";

inline constexpr std::size_t kCredentialTextCapacity = 201;

// Longest lines, line end included; a longer line is split at the limit and
// its remainder read as the next line.
inline constexpr std::size_t kFirstLineLimit = 199;
inline constexpr std::size_t kSecondLineLimit = 399;
inline constexpr std::size_t kNumberTextLimit = 11;

struct Credential {
  int number;
  char name[kCredentialTextCapacity];
  char key[kCredentialTextCapacity];
  char value[kCredentialTextCapacity];
};

// Selects the first record, in file order, whose name equals name, or whose
// key equals key, or whose number equals number, and leaves its deciphered
// value in the credential record; an empty value when none is selected.
void Read_Credential(const char* name, const char* key, int number, const char* path);

// The record read last.
const Credential& Current_Credential();

// What the last Read_Credential met, so that a failed connect can say what
// the file gave: the value itself never leaves the credential record.
struct Lookup_Facts {
  bool file_opened = false;
  int open_error = 0;        // the system's error number when it could not be opened
  bool selected = false;     // a record was selected
  int first_line = 0;        // its first line, counted from 1
  bool key_matched = false;  // the selected record's key is the one asked for
  bool unreadable = false;   // its deciphered value holds control bytes
  bool no_cipher_key = false;  // its value was not deciphered for want of a key: empty
};
const Lookup_Facts& Last_Lookup();

// The full path of the credentials file as the file functions take it.
std::string Credentials_Full_Path(const char* path);

// Wipes the credential record (its value may be a secret).
void Clear_Credential();

// Wipes the credential record and forgets that the missing cipher key has
// been reported (for in-process tests).
void Reset_Credential_State();

// Position (from 0) of the n-th occurrence of c in text; of the last one when
// there are fewer than n but at least one; -1 when there is none.
int Find_Nth(const char* text, char c, int n);

// Copies length characters of text from start into dest and terminates it;
// length 0 copies the rest of the text. Never reads past the text's
// terminator nor writes more than dest_capacity bytes (terminator included);
// a negative start or length copies nothing.
void Copy_Substring(const char* text, int start, int length, char* dest, std::size_t dest_capacity);

}  // namespace wendro::config
