#pragma once
// The password cipher of the credentials file: Blowfish in electronic-codebook
// mode over hexadecimal text.
//
// Stored values depend on one departure from the usual way of applying
// Blowfish: the 8 bytes of a block are read as two 32-bit halves with the
// least significant byte first (left half bytes 0 to 3, right half 4 to 7),
// and written back the same way.

#include <cstddef>
#include <cstdint>

namespace wendro::config {

inline constexpr std::size_t kBlowfishPWords = 18;
inline constexpr std::size_t kBlowfishSBoxes = 4;
inline constexpr std::size_t kBlowfishSBoxWords = 256;
inline constexpr std::size_t kCipherBlockBytes = 8;
inline constexpr std::size_t kCipherBlockDigits = 16;  // hexadecimal digits per block

// Standard initial values (the fractional part of pi); blowfish_tables.cpp.
extern const std::uint32_t kBlowfishInitialP[kBlowfishPWords];
extern const std::uint32_t kBlowfishInitialS[kBlowfishSBoxes][kBlowfishSBoxWords];

struct Blowfish_Context {
  std::uint32_t p[kBlowfishPWords];
  std::uint32_t s[kBlowfishSBoxes][kBlowfishSBoxWords];
};

// The key schedule. The key bytes are used cyclically; bytes after the 72nd
// are never used. An empty key leaves the P-array at its initial values
// (callers that take keys from operators refuse an empty key beforehand).
void Blowfish_Init(Blowfish_Context& context, const unsigned char* key, std::size_t key_length);

// One block, halves as 32-bit words (most significant byte first within each).
void Blowfish_Encrypt(const Blowfish_Context& context, std::uint32_t& left, std::uint32_t& right);
void Blowfish_Decrypt(const Blowfish_Context& context, std::uint32_t& left, std::uint32_t& right);

// 16 hexadecimal characters to 8 bytes. Capital A to F are the letter digits;
// every other character counts as its code minus '0' without complaint, so a
// lower-case text decodes to other bytes.
void Hex_Decode(const char* hex, unsigned char* bytes);

// The block convention: a half from / to 4 bytes, least significant first.
std::uint32_t Load_Half(const unsigned char* bytes);
void Store_Half(std::uint32_t half, unsigned char* bytes);

// Deciphers the hexadecimal text with the key text and writes the bytes and a
// terminating zero byte to output (taken as text, it ends at its first zero
// byte, so zero bytes filling the last block drop out). The context is built
// for this value alone and cleared afterwards.
// Returns 0; -1 with an empty output when the key is empty, the text's length
// is not a whole number of blocks, or output holds fewer than half the
// text's length plus one bytes.
[[nodiscard]] int Decipher_Value(const char* text, char* output, std::size_t output_size, const char* key);

// Overwrites size bytes with zeros in a way the compiler keeps even when the
// memory is not read again (secrets, key schedules).
void Secure_Clear(void* data, std::size_t size);

}  // namespace wendro::config
