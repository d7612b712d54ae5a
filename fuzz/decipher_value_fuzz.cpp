// The password cipher on arbitrary text and keys. The input's first byte
// gives the key length (0 to 79, so empty keys and keys past the 72 bytes
// that Blowfish uses come up), the key bytes follow, the rest is the
// enciphered text; key and text end at a NUL byte, as C texts do.
//
// Beyond the sanitizers' own checks (the output area is exactly as large as
// Decipher_Value asks, so one byte too far is caught) it stops on:
//  - a result other than 0 for a non-empty key and whole blocks, and other
//    than -1 with an empty output otherwise, or an output not terminated;
//  - a refusal that is not one: an output area one byte short must be
//    refused without being written past;
//  - a key whose bytes after the 72nd change the result;
//  - a value enciphered with the helper's cipher (the text taken as plain
//    bytes, up to the helper's length limit) that does not decipher back.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "config/cipher.h"
#include "config/encipher.h"

namespace {

namespace config = wendro::config;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "decipher_value: %s\n", what);
  std::abort();
}

constexpr std::size_t kBlowfishKeyBytes = 72;

// Deciphers into an area of exactly size bytes on the heap.
std::string Decipher(const std::string& text, const std::string& key, std::size_t size, int& status) {
  std::unique_ptr<char[]> output(new char[size]);
  std::memset(output.get(), 'x', size);
  status = config::Decipher_Value(text.c_str(), output.get(), size, key.c_str());
  if (std::memchr(output.get(), '\0', size) == nullptr) Fail("output not terminated");
  return std::string(output.get());
}

void Check_Decipher(const std::string& text, const std::string& key) {
  const std::size_t size = text.size() / 2 + 1;
  int status = 0;
  const std::string value = Decipher(text, key, size, status);
  const bool decipherable = !key.empty() && text.size() % config::kCipherBlockDigits == 0;
  if (status != (decipherable ? 0 : -1)) Fail("unexpected result");
  if (status != 0 && !value.empty()) Fail("refused text left an output");
  if (value.size() > text.size() / 2) Fail("output longer than the blocks");

  if (size > 1) {
    int short_status = 0;
    const std::string cut = Decipher(text, key, size - 1, short_status);
    if (short_status != -1 || !cut.empty()) Fail("an output area one byte short was not refused");
  }

  if (decipherable && key.size() > kBlowfishKeyBytes) {
    int used_status = 0;
    const std::string used = Decipher(text, key.substr(0, kBlowfishKeyBytes), size, used_status);
    if (used_status != 0 || used != value) Fail("key bytes after the 72nd changed the result");
  }
}

void Check_Round_Trip(const std::string& plain_text, const std::string& key) {
  const std::string plain = plain_text.substr(0, config::kMaxPlainLength);
  char hex[config::kMaxCipherTextCapacity];
  const int status = config::Encipher_Value(plain.data(), plain.size(), key.c_str(), hex, sizeof hex);
  if (status != (key.empty() ? -1 : 0)) Fail("unexpected result of the enciphering side");
  if (status != 0) return;
  const std::size_t digits = (plain.size() + 7) / 8 * config::kCipherBlockDigits;
  if (std::strlen(hex) != digits || std::strspn(hex, "0123456789ABCDEF") != digits) Fail("enciphered text malformed");
  int back_status = 0;
  const std::string back = Decipher(hex, key, digits / 2 + 1, back_status);
  if (back_status != 0 || back != plain) Fail("enciphered value does not decipher back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  const std::size_t key_length = std::min<std::size_t>(static_cast<std::uint8_t>(data[0]) % 80, size - 1);
  // As C texts: each ends at its first NUL byte.
  const std::string key = std::string(bytes + 1, key_length).c_str();
  const std::string text = std::string(bytes + 1 + key_length, size - 1 - key_length).c_str();
  Check_Decipher(text, key);
  Check_Round_Trip(text, key);
  return 0;
}
