/*
 * Deciphers hexadecimal credential values with Blowfish. Decipher_Value drives the work: it
 * expands the key into the shared g_context, then turns each group of 16 digits into bytes, loads
 * them as two halves, decrypts the halves and stores them back. Blowfish_Init must have filled a
 * context before a block is deciphered with it, and it calls Blowfish_Encrypt itself to do so.
 * Because g_context is one object for the whole process, calls of Decipher_Value must not overlap.
 */
#include "config/cipher.h"

#include <cstring>
#include <utility>

namespace wendro::config {
namespace {

// Built anew for every value and cleared afterwards, so no key material stays
// in memory between values.
Blowfish_Context g_context;

std::uint32_t F(const Blowfish_Context& context, std::uint32_t x) {
  const std::uint32_t a = (x >> 24) & 0xFF;
  const std::uint32_t b = (x >> 16) & 0xFF;
  const std::uint32_t c = (x >> 8) & 0xFF;
  const std::uint32_t d = x & 0xFF;
  return ((context.s[0][a] + context.s[1][b]) ^ context.s[2][c]) + context.s[3][d];
}

unsigned Hex_Digit(char c) {
  const auto code = static_cast<unsigned char>(c);
  // 'A' is 65, so 65 - 55 = 10; '7' is 55, so 55 - 48 = 7.
  return (c >= 'A' && c <= 'F') ? code - 55u : code - 48u;
}

}  // namespace

void Secure_Clear(void* data, std::size_t size) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

void Blowfish_Init(Blowfish_Context& context, const unsigned char* key, std::size_t key_length) {
  std::memcpy(context.s, kBlowfishInitialS, sizeof context.s);
  std::size_t next = 0;
  for (std::size_t i = 0; i < kBlowfishPWords; ++i) {
    std::uint32_t word = 0;
    if (key_length > 0) {
      for (int k = 0; k < 4; ++k) {
        word = (word << 8) | key[next];
        // Wraps within the key: for a three-byte key abc the first word takes a, b, c, a and the
        // second goes on with b.
        next = (next + 1) % key_length;
      }
    }
    context.p[i] = kBlowfishInitialP[i] ^ word;
  }

  std::uint32_t left = 0;
  std::uint32_t right = 0;
  for (std::size_t i = 0; i < kBlowfishPWords; i += 2) {
    // left and right carry over from one call to the next, and each call already works with the
    // entries replaced so far, so the order of both loops is part of the result.
    Blowfish_Encrypt(context, left, right);
    context.p[i] = left;
    context.p[i + 1] = right;
  }
  for (auto& box : context.s) {
    for (std::size_t i = 0; i < kBlowfishSBoxWords; i += 2) {
      Blowfish_Encrypt(context, left, right);
      box[i] = left;
      box[i + 1] = right;
    }
  }
}

void Blowfish_Encrypt(const Blowfish_Context& context, std::uint32_t& left, std::uint32_t& right) {
  std::uint32_t l = left;
  std::uint32_t r = right;
  for (std::size_t i = 0; i < 16; ++i) {
    l ^= context.p[i];
    r ^= F(context, l);
    std::swap(l, r);
  }
  // Takes back the swap of the last round before the two remaining P entries are applied.
  std::swap(l, r);
  r ^= context.p[16];
  l ^= context.p[17];
  left = l;
  right = r;
}

void Blowfish_Decrypt(const Blowfish_Context& context, std::uint32_t& left, std::uint32_t& right) {
  std::uint32_t l = left;
  std::uint32_t r = right;
  // The same rounds with the P entries in reverse; the loop stops at 2 so that entries 1 and 0
  // remain for the final step.
  for (std::size_t i = 17; i >= 2; --i) {
    l ^= context.p[i];
    r ^= F(context, l);
    std::swap(l, r);
  }
  std::swap(l, r);
  r ^= context.p[1];
  l ^= context.p[0];
  left = l;
  right = r;
}

void Hex_Decode(const char* hex, unsigned char* bytes) {
  for (std::size_t i = 0; i < kCipherBlockBytes; ++i) {
    bytes[i] = static_cast<unsigned char>(16u * Hex_Digit(hex[2 * i]) + Hex_Digit(hex[2 * i + 1]));
  }
}

std::uint32_t Load_Half(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void Store_Half(std::uint32_t half, unsigned char* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(half >> (8 * i));
}

int Decipher_Value(const char* text, char* output, std::size_t output_size, const char* key) {
  if (output == nullptr || output_size == 0) return -1;
  output[0] = '\0';
  const std::size_t length = std::strlen(text);
  const std::size_t key_length = std::strlen(key);
  // The enciphering side writes whole blocks only; a partial block would be
  // decoded from bytes beyond the text, so such a text is refused.
  if (key_length == 0 || length % kCipherBlockDigits != 0 || output_size < length / 2 + 1) return -1;

  Blowfish_Init(g_context, reinterpret_cast<const unsigned char*>(key), key_length);
  unsigned char block[kCipherBlockBytes];
  // An empty text passes the checks, skips this loop and gives an empty output with status 0.
  for (std::size_t position = 0; position < length; position += kCipherBlockDigits) {
    Hex_Decode(text + position, block);
    std::uint32_t left = Load_Half(block);
    std::uint32_t right = Load_Half(block + 4);
    Blowfish_Decrypt(g_context, left, right);
    Store_Half(left, block);
    Store_Half(right, block + 4);
    std::memcpy(output + position / 2, block, sizeof block);
  }
  output[length / 2] = '\0';
  Secure_Clear(block, sizeof block);
  Secure_Clear(&g_context, sizeof g_context);
  return 0;
}

}  // namespace wendro::config
