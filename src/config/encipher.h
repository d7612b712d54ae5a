#pragma once
// The enciphering side of the password cipher, for the wendro-encipher helper
// with which operators write the values of the credentials file. The tool
// itself only deciphers.

#include <cstddef>
#include <cstdio>

namespace wendro::config {

// The longest value the helper accepts. A value fills whole 8-byte blocks, and
// a credentials value holds at most 200 hexadecimal digits, i.e. 12 blocks:
// a value of 97 to 100 characters would need 13 blocks (208 digits), which
// the credentials reader cuts and refuses.
inline constexpr std::size_t kMaxPlainLength = 96;

// Capacity of a hexadecimal text for kMaxPlainLength characters, terminator
// included.
inline constexpr std::size_t kMaxCipherTextCapacity = (kMaxPlainLength + 7) / 8 * 16 + 1;

// Enciphers length bytes of value with the key text, zero bytes filling the
// last block, and writes capital hexadecimal digits and a terminator to hex.
// Returns 0; -1 (hex empty) for an empty key or a hex area smaller than
// 16 digits per started block plus one.
int Encipher_Value(const char* value, std::size_t length, const char* key, char* hex, std::size_t hex_capacity);

// Exit statuses of the helper.
inline constexpr int kEncipherOk = 0;
inline constexpr int kEncipherNoKey = 1;
inline constexpr int kEncipherBadValue = 2;
inline constexpr int kEncipherWriteFailed = 3;

// The helper: reads one line from in (its line end, LF or CR LF, removed),
// writes its enciphered text and a line end to out, and messages to err.
// Returns the exit status; kEncipherWriteFailed when the line could not be
// written and flushed.
int Run_Encipher(std::FILE* in, std::FILE* out, std::FILE* err, const char* key);

}  // namespace wendro::config
