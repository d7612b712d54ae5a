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

// What a lookup met, so that a failed connect can say what the file gave:
// the value itself never leaves the credential record.
struct Lookup_Facts {
  bool file_opened = false;
  int open_error = 0;        // the system's error number when it could not be opened
  bool selected = false;     // a record was selected
  int first_line = 0;        // its first line, counted from 1
  bool key_matched = false;  // the selected record's key is the one asked for
  bool unreadable = false;   // its deciphered value holds control bytes
  bool no_cipher_key = false;  // its value was not deciphered for want of a key: empty
};

// One lookup in the credentials file: selects the first record, in file
// order, whose name equals name, or whose key equals key, or whose number
// equals number, and holds it with its value deciphered; an empty record
// when none is selected. The record is wiped when the lookup ends (its
// value may be a secret).
class Credential_Lookup {
 public:
  Credential_Lookup(const char* name, const char* key, int number, const char* path);
  ~Credential_Lookup();
  Credential_Lookup(const Credential_Lookup&) = delete;
  Credential_Lookup& operator=(const Credential_Lookup&) = delete;

  const Credential& Record() const { return record_; }
  const Lookup_Facts& Facts() const { return facts_; }

 private:
  Credential record_{};
  Lookup_Facts facts_{};
};

// The full path of the credentials file as the file functions take it.
std::string Credentials_Full_Path(const char* path);

// Forgets that the missing cipher key has been reported (for in-process
// tests: a run reports it once, whichever of its connects meets it first).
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
