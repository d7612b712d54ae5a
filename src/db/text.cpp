#include "db/text.h"

#include <climits>
#include <cstring>

#include "log/codepage.h"

namespace wendro::db {

char* Upper_Case(char* text) {
  for (char* p = text; *p != '\0'; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  }
  return text;
}

bool Same_Name(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

char* Trim_Right(char* text) {
  std::size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
  text[n] = '\0';
  return text;
}

void Copy_Text(char* dest, std::size_t capacity, std::string_view value) {
  // With no room even for the terminator nothing is written; capacity - 1 would also wrap round to
  // a huge length.
  if (capacity == 0) return;
  const std::size_t n = log::Cut_Length(value, capacity - 1);
  // An empty view may carry a null pointer, which memcpy must not be given
  // even for no bytes.
  if (n > 0) std::memcpy(dest, value.data(), n);
  dest[n] = '\0';
}

long Decimal_Value(std::string_view text) {
  std::size_t i = 0;
  auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping after each digit keeps a long run of digits from overflowing. The cap is one above
    // INT_MAX so that -2147483648 can still be reached; a positive 99999999999 stops at 2147483648
    // and is lowered to 2147483647 below.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return static_cast<long>(value);
}

std::string_view Trimmed(std::string_view text) {
  if (text.empty() || (text.back() != ' ' && text.back() != '\t')) return text;
  const std::size_t end = text.find_last_not_of(" \t");
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

namespace {

// A decimal number taken apart: its sign, its integer digits without
// leading zeros and its fraction digits without trailing zeros.
struct Decimal {
  bool negative = false;
  std::string_view integer;
  std::string_view fraction;
  bool operator==(const Decimal&) const = default;
};

// False for any text that is not a decimal number (blanks in front aside).
bool Parse_Decimal(std::string_view text, Decimal& number) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  number.negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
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

}  // namespace

bool Values_Agree(std::string_view written, std::string_view found, bool numeric) {
  // The read-back compares every value of every row: most are equal as
  // they stand.
  if (written == found) return true;
  written = Trimmed(written);
  found = Trimmed(found);
  if (written == found) return true;
  Decimal a;
  Decimal b;
  return numeric && Parse_Decimal(written, a) && Parse_Decimal(found, b) && a == b;
}

}  // namespace wendro::db
