#include "config/encipher.h"

#include <cstring>

#include "config/cipher.h"
#include "config/settings.h"
#include "log/console.h"

namespace wendro::config {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

enum class Line_Status { Ok, Too_Long, Zero_Byte };

// Reads the first line of in into line (capacity kMaxPlainLength + 2: the
// value, a CR, and one byte more to tell an over-long line).
Line_Status Read_Value_Line(std::FILE* in, char* line, std::size_t capacity, std::size_t& length) {
  length = 0;
  bool zero_byte = false;
  for (int c = std::getc(in); c != EOF && c != '\n'; c = std::getc(in)) {
    if (length == capacity) return Line_Status::Too_Long;
    if (c == 0) zero_byte = true;
    line[length++] = static_cast<char>(c);
  }
  if (length > 0 && line[length - 1] == '\r') --length;
  if (length > kMaxPlainLength) return Line_Status::Too_Long;
  // The tool takes a deciphered value up to its first zero byte.
  if (zero_byte) return Line_Status::Zero_Byte;
  return Line_Status::Ok;
}

}  // namespace

int Encipher_Value(const char* value, std::size_t length, const char* key, char* hex, std::size_t hex_capacity) {
  if (hex == nullptr || hex_capacity == 0) return -1;
  hex[0] = '\0';
  const std::size_t key_length = std::strlen(key);
  const std::size_t blocks = (length + kCipherBlockBytes - 1) / kCipherBlockBytes;
  if (key_length == 0 || hex_capacity < blocks * kCipherBlockDigits + 1) return -1;

  Blowfish_Context context;
  Blowfish_Init(context, reinterpret_cast<const unsigned char*>(key), key_length);
  unsigned char block[kCipherBlockBytes];
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t start = b * kCipherBlockBytes;
    const std::size_t taken = length - start < kCipherBlockBytes ? length - start : kCipherBlockBytes;
    std::memset(block, 0, sizeof block);
    std::memcpy(block, value + start, taken);
    std::uint32_t left = Load_Half(block);
    std::uint32_t right = Load_Half(block + 4);
    Blowfish_Encrypt(context, left, right);
    Store_Half(left, block);
    Store_Half(right, block + 4);
    char* digits = hex + b * kCipherBlockDigits;
    for (std::size_t i = 0; i < kCipherBlockBytes; ++i) {
      digits[2 * i] = kHexDigits[block[i] >> 4];
      digits[2 * i + 1] = kHexDigits[block[i] & 0x0F];
    }
  }
  hex[blocks * kCipherBlockDigits] = '\0';
  Secure_Clear(block, sizeof block);
  Secure_Clear(&context, sizeof context);
  return 0;
}

int Run_Encipher(std::FILE* in, std::FILE* out, std::FILE* err, const char* key) {
  if (key == nullptr || key[0] == '\0') {
    log::Console_Printf(err, "Einstellung %s fehlt: es wird nichts verschlüsselt\n", kCipherKeySetting);
    return kEncipherNoKey;
  }
  char line[kMaxPlainLength + 2];
  std::size_t length = 0;
  const Line_Status status = Read_Value_Line(in, line, sizeof line, length);
  int result = kEncipherBadValue;
  if (status == Line_Status::Too_Long) {
    log::Console_Printf(err, "Wert zu lang: höchstens %u Zeichen\n", static_cast<unsigned>(kMaxPlainLength));
  } else if (status == Line_Status::Zero_Byte) {
    log::Console_Printf(err, "Wert enthält ein Nullbyte\n");
  } else {
    char hex[kMaxCipherTextCapacity];
    Encipher_Value(line, length, key, hex, sizeof hex);
    // A value lost on its way out (a full disk) would later read as an empty
    // login: only a line that reached its file counts.
    const bool written = std::fprintf(out, "%s\n", hex) > 0 && std::fflush(out) == 0 && std::ferror(out) == 0;
    if (written) {
      result = kEncipherOk;
    } else {
      log::Console_Printf(err, "Ausgabe nicht geschrieben: der Wert fehlt\n");
      result = kEncipherWriteFailed;
    }
  }
  Secure_Clear(line, sizeof line);
  return result;
}

}  // namespace wendro::config
