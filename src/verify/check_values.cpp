/*
 * Decides whether a written value and the one read back count as equal: first byte for byte, then
 * without trailing blanks and tabs, and for numeric values last by their decimal digits.
 */
#include "verify/check_values.h"

namespace wendro::verify::read_back {

std::string_view Trimmed(std::string_view text) {
  if (text.empty() || (text.back() != ' ' && text.back() != '\t')) return text;
  const std::size_t end = text.find_last_not_of(" \t");
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// Takes an optional sign, digits and one point; blanks, exponents, an empty text or a lone "."
// return false. "+007.50" becomes integer "7" and fraction "5".
bool Parse_Decimal(std::string_view text, Decimal& number) {
  std::size_t i = 0;
  number.negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Moves the shared i past the digits, so the end test below sees whatever follows them.
  auto digits_from = [&](std::size_t from) {
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return text.substr(from, i - from);
  };
  std::string_view integer = digits_from(i);
  std::string_view fraction;
  if (i < text.size() && text[i] == '.') fraction = digits_from(++i);
  if ((integer.empty() && fraction.empty()) || i != text.size()) return false;
  while (!integer.empty() && integer.front() == '0') integer.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  number.integer = integer;
  number.fraction = fraction;
  if (integer.empty() && fraction.empty()) number.negative = false;  // -0 is 0
  return true;
}

bool Agree(std::string_view written, std::string_view found, bool numeric) {
  if (written == found) return true;
  written = Trimmed(written);
  found = Trimmed(found);
  if (written == found) return true;
  Decimal a;
  Decimal b;
  // Digits are compared as text, so "1.50" agrees with "01.5" without rounding.
  return numeric && Parse_Decimal(written, a) && Parse_Decimal(found, b) && a == b;
}

}  // namespace wendro::verify::read_back
