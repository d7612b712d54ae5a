#pragma once
// The credentials file: two-line records whose values are stored enciphered.

#include <cstddef>

namespace wendro::config {

// Relative to the working directory, with backslashes as separators.
inline constexpr const char* kCredentialsPath = "..\\..\\Files\\Quorvalis.Ini";

inline constexpr std::size_t kCredentialTextCapacity = 201;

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

// Wipes the credential record (its value may be a secret).
void Clear_Credential();

}  // namespace wendro::config
