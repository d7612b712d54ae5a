// The credentials file reader on a file of arbitrary bytes: the lookups that
// a connect makes ("LOGIN", "PASS", "DB_SYSTEM" by key, empty name, number
// 0) and one by name and number.
//
// Beyond the sanitizers' own checks it stops on a credential record whose
// texts are not terminated within their capacity, a value longer than a
// credentials value can decipher to, a lookup that gives another result when
// it is repeated, or a value from a file without any ";" (such a file holds
// no valid record).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/credentials.h"
#include "config/settings.h"
#include "fuzz_support.h"

namespace {

using wendro::config::Credential;

std::string g_path;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "credentials_file: %s\n", what);
  std::abort();
}

// The value field holds at most 200 hexadecimal digits, 100 bytes.
constexpr std::size_t kLongestValue = (wendro::config::kCredentialTextCapacity - 1) / 2;

void Check_Record(const Credential& credential, bool file_has_separator) {
  for (const char* text : {credential.name, credential.key, credential.value}) {
    if (std::memchr(text, '\0', wendro::config::kCredentialTextCapacity) == nullptr) Fail("text not terminated");
  }
  if (std::strlen(credential.value) > kLongestValue) Fail("value longer than a deciphered value can be");
  if (!file_has_separator && credential.value[0] != '\0') Fail("value from a file without records");
}

// Field by field: a copy of the record need not carry its padding along.
bool Same_Record(const Credential& a, const Credential& b) {
  return a.number == b.number && std::memcmp(a.name, b.name, sizeof a.name) == 0 &&
         std::memcmp(a.key, b.key, sizeof a.key) == 0 && std::memcmp(a.value, b.value, sizeof a.value) == 0;
}

Credential Look_Up(const char* name, const char* key, int number, bool file_has_separator) {
  const wendro::config::Credential_Lookup lookup(name, key, number, g_path.c_str());
  Check_Record(lookup.Record(), file_has_separator);
  return lookup.Record();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  g_path = wendro::fuzz::Enter_Scratch_Dir(argc, argv) + "/Quorvalis.Ini";
  // A deployed key has 7 characters.
  setenv(wendro::config::kCipherKeySetting, "Fz7Key!", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(g_path.c_str(), "wb");
  if (file == nullptr) Fail("cannot write the credentials file");
  if (size > 0 && std::fwrite(data, 1, size, file) != size) Fail("cannot write the credentials file");
  std::fclose(file);

  const bool has_separator = size > 0 && std::memchr(data, ';', size) != nullptr;
  const Credential login = Look_Up("", "LOGIN", 0, has_separator);
  Look_Up("", "PASS", 0, has_separator);
  Look_Up("", "DB_SYSTEM", 0, has_separator);
  Look_Up("Login", "", 2, has_separator);
  // Each lookup starts afresh: nothing of the ones between carries over.
  const Credential again = Look_Up("", "LOGIN", 0, has_separator);
  if (!Same_Record(login, again)) Fail("the same lookup gave another record");
  return 0;
}
