/*
 * Checks the Blowfish cipher at three levels: single blocks against known answers, the hex text
 * with its byte order, and whole values through Encipher_Value and Decipher_Value. The helpers
 * turn hex into bytes and wrap the two value functions, so most tests encipher a value and
 * decipher it again. Since such a round trip would also pass with a consistent mistake in both
 * directions, the known answers anchor the algorithm and the stored byte order.
 */
#include "config/cipher.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "config/encipher.h"

namespace wendro::config {
namespace {

std::string Bytes(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::uint32_t Word(const std::string& hex) { return static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16)); }

// Deciphers text; the result as text (up to its first zero byte).
std::string Decipher(const std::string& text, const std::string& key, int* status = nullptr) {
  // Two hex digits give one byte, plus one for the closing zero: 16 digits need 9 bytes. The X
  // filling would show up in the result if that zero were not written.
  std::string output(text.size() / 2 + 1, 'X');
  const int result = Decipher_Value(text.c_str(), output.data(), output.size(), key.c_str());
  if (status != nullptr) *status = result;
  return std::string(output.c_str());
}

std::string Encipher(const std::string& value, const std::string& key) {
  char hex[kMaxCipherTextCapacity];
  EXPECT_EQ(Encipher_Value(value.data(), value.size(), key.c_str(), hex, sizeof hex), 0);
  return hex;
}

struct Vector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// Known answers of the published test set (halves most significant byte first).
constexpr Vector kVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
};

TEST(CipherTest, BlowfishMatchesPublishedVectors) {
  Blowfish_Context context;
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(std::string("key ") + v.key + " plain " + v.plain);
    const std::string key = Bytes(v.key);
    // The context is used again for each vector, so the schedule must be rebuilt completely here.
    // The length is passed along because a key may hold zero bytes.
    Blowfish_Init(context, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    std::uint32_t left = Word(std::string(v.plain).substr(0, 8));
    std::uint32_t right = Word(std::string(v.plain).substr(8));
    Blowfish_Encrypt(context, left, right);
    EXPECT_EQ(left, Word(std::string(v.cipher).substr(0, 8)));
    EXPECT_EQ(right, Word(std::string(v.cipher).substr(8)));
    Blowfish_Decrypt(context, left, right);
    EXPECT_EQ(left, Word(std::string(v.plain).substr(0, 8)));
    EXPECT_EQ(right, Word(std::string(v.plain).substr(8)));
  }
}

TEST(CipherTest, StoredBlocksHaveEachHalfLeastSignificantByteFirst) {
  const std::string key = Bytes("FEDCBA9876543210");
  // Published ciphertext 0ACEAB0F C6A0A28D with the bytes of each half reversed
  // deciphers to the published plaintext 01234567 89ABCDEF, reversed likewise.
  EXPECT_EQ(Decipher("0FABCE0A8DA2A0C6", key), Bytes("67452301EFCDAB89"));
  EXPECT_NE(Decipher("0ACEAB0FC6A0A28D", key), Bytes("0123456789ABCDEF"));
  // The published ciphertext 61F9C380 2281B096 is stored as 80C3F961 96B08122. The plaintext reads
  // the same either way round, so this case rests on the ciphertext's order alone.
  EXPECT_EQ(Decipher("80C3F96196B08122", Bytes("0123456789ABCDEF")), Bytes("1111111111111111"));
}

TEST(CipherTest, ValuesEndAtTheFirstZeroByteOfTheirBlocks) {
  EXPECT_EQ(Decipher("", "Schl1ss"), "");

  const std::string hex = Encipher("abc", "Schl1ss");
  ASSERT_EQ(hex.size(), 16u);
  char output[9];
  std::memset(output, 'X', sizeof output);
  ASSERT_EQ(Decipher_Value(hex.c_str(), output, sizeof output, "Schl1ss"), 0);
  // Three characters, five zeros that fill the block of eight, and the closing zero. The direct
  // call is needed because the Decipher helper cuts its result at the first zero.
  EXPECT_EQ(std::string(output, sizeof output), std::string("abc\0\0\0\0\0\0", 9));

  // A value that fills its block gets no extra one: 8 bytes give 16 digits, 9 bytes give two
  // blocks and 32 digits.
  EXPECT_EQ(Encipher("12345678", "k").size(), 16u);
  EXPECT_EQ(Encipher("123456789", "k").size(), 32u);
  EXPECT_EQ(Decipher(Encipher("123456789", "k"), "k"), "123456789");
}

TEST(CipherTest, HexDigitsAreCapitalsOnly) {
  unsigned char bytes[8];
  Hex_Decode("0123456789ABCDEF", bytes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 8), Bytes("0123456789ABCDEF"));
  Hex_Decode("0123456789abcdef", bytes);
  // 16 * 49 + 50 is 834, and 834 - 3 * 256 leaves 66, which is 0x42.
  EXPECT_EQ(bytes[5], 0x42);  // 'a' and 'b' count as their codes minus '0': 16 * 49 + 50, in 8 bits

  std::string hex = Encipher("Kennwort", "Schl1ss");
  // Without a letter among the digits, lower case would change nothing and the last check would
  // fail for no fault of the decoder.
  ASSERT_NE(hex.find_first_of("ABCDEF"), std::string::npos);
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(Decipher(hex, "Schl1ss"), "Kennwort");
}

TEST(CipherTest, EveryValueIsDecipheredWithAFreshKeySchedule) {
  const std::string first = Encipher("benutzer", "Schl1ss");
  const std::string second = Encipher("anderes Kennwort", "Zweiter");
  const std::string second_alone = Decipher(second, "Zweiter");
  EXPECT_EQ(Decipher(first, "Schl1ss"), "benutzer");
  EXPECT_EQ(Decipher(second, "Zweiter"), second_alone);
  EXPECT_EQ(second_alone, "anderes Kennwort");
  EXPECT_EQ(Decipher(first, "Schl1ss"), "benutzer");
  EXPECT_NE(Decipher(first, "Zweiter"), "benutzer");
}

TEST(CipherTest, KeyBytesAreUsedCyclicallyUpToTheSeventySecond) {
  const std::string hex = Encipher("wert", "abc");
  // Repeated, abcabc yields the same byte stream as abc, while abcab departs from it at the sixth
  // byte, a in place of c. Blowfish mixes 18 subkeys of 4 bytes with the key, so byte 73, here X
  // or Y, has no effect.
  EXPECT_EQ(Decipher(hex, "abcabc"), "wert");
  EXPECT_NE(Decipher(hex, "abcab"), "wert");
  const std::string long_key(72, 'k');
  EXPECT_EQ(Decipher(Encipher("wert", long_key + "X"), long_key + "Y"), "wert");

  // An empty key must not hang the schedule, which cycles through the key;
  // it schedules like a key of zero bytes.
  Blowfish_Context context;
  Blowfish_Init(context, nullptr, 0);
  std::uint32_t left = 0;
  std::uint32_t right = 0;
  Blowfish_Encrypt(context, left, right);
  EXPECT_EQ(left, 0x4EF99745u);
  EXPECT_EQ(right, 0x6198DD78u);
}

TEST(CipherTest, RefusedTextsReadAsEmpty) {
  const std::string hex = Encipher("geheim12", "Schl1ss");
  struct Case {
    const char* title;
    std::string text;
    std::string key;
    std::size_t output_size;
  };
  // The text must consist of whole blocks of 16 digits, so 15 and 17 are refused. One block needs
  // 9 output bytes, and 8 leave no room for the closing zero.
  const Case cases[] = {
      {"one digit short", hex.substr(0, 15), "Schl1ss", 9},
      {"one digit over", hex + "0", "Schl1ss", 10},
      {"empty key", hex, "", 9},
      {"output too small", hex, "Schl1ss", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Exactly sized, so a read beyond the text's end is a fault a sanitizer sees.
    std::string output(c.output_size, 'X');
    EXPECT_EQ(Decipher_Value(c.text.c_str(), output.data(), output.size(), c.key.c_str()), -1);
    // A caller that ignores the status still reads an empty string, not old buffer contents.
    EXPECT_EQ(output[0], '\0');
  }
  int status = 0;
  // The unchanged text with its own key must still decipher, which ties each refusal above to the
  // one thing its case alters.
  EXPECT_EQ(Decipher(hex, "Schl1ss", &status), "geheim12");
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace wendro::config
