#pragma once
// The enciphering side of the password cipher, for the wendro-encipher helper
// with which operators write the values of the credentials file. The tool
// itself only deciphers.

#include <cstddef>
#include <cstdio>

#include "config/value_input.h"

namespace wendro::config {

// Capacity of a hexadecimal text for kMaxPlainLength characters, terminator
// included.
inline constexpr std::size_t kMaxCipherTextCapacity = (kMaxPlainLength + 7) / 8 * 16 + 1;

// Enciphers length bytes of value with the key text, zero bytes filling the
// last block, and writes capital hexadecimal digits and a terminator to hex.
// Returns 0; -1 (hex empty) for an empty key or a hex area smaller than
// 16 digits per started block plus one.
[[nodiscard]] int Encipher_Value(const char* value, std::size_t length, const char* key, char* hex, std::size_t hex_capacity);

// Exit statuses of the helper.
inline constexpr int kEncipherOk = 0;
inline constexpr int kEncipherNoKey = 1;
inline constexpr int kEncipherBadValue = 2;
inline constexpr int kEncipherWriteFailed = 3;
inline constexpr int kEncipherNoInput = 4;

// The helper: reads one line from in (its line end, LF or CR LF, removed),
// writes its enciphered text and a line end to out, and messages to err.
// At a console it asks for the value twice, on err, and takes it only when
// both entries are the same. A credentials value is never empty: an empty
// line is refused. Returns the exit status; kEncipherNoInput when the input
// could not be read or ended before a line, kEncipherWriteFailed when the
// enciphered text could not be written and flushed.
[[nodiscard]] int Run_Encipher(std::FILE* in, std::FILE* out, std::FILE* err, const char* key);

}  // namespace wendro::config
