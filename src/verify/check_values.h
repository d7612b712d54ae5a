#pragma once
// How the read-back compares a value as written with the value found: texts
// right-trimmed, numbers in numeric columns as numbers; and the digest that
// stands for a key in its sorts.

#include <cstdint>
#include <string_view>

namespace wendro::verify::read_back {

std::string_view Trimmed(std::string_view text);

// A decimal number taken apart: its sign, its integer digits without
// leading zeros and its fraction digits without trailing zeros.
struct Decimal {
  bool negative = false;
  std::string_view integer;
  std::string_view fraction;
  bool operator==(const Decimal&) const = default;
};

// False for any text that is not a decimal number.
bool Parse_Decimal(std::string_view text, Decimal& number);

// Texts agree byte for byte after right-trimming; in a column the driver
// describes as numeric, numbers agree as numbers ("05" and "5"). NULL reads
// back as an empty text, so it agrees with an empty value.
bool Agree(std::string_view written, std::string_view found, bool numeric);

// A digest of texts, each by its exact bytes (FNV-1a).
class Digest {
 public:
  Digest& Add(std::string_view value) {
    for (unsigned char c : value) Mix(c);
    Mix(0xFF);
    return *this;
  }
  std::uint64_t Value() const { return hash_; }

 private:
  void Mix(unsigned char c) { hash_ = (hash_ ^ c) * 1099511628211ULL; }
  std::uint64_t hash_ = 1469598103934665603ULL;
};

}  // namespace wendro::verify::read_back
