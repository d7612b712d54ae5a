/*
 * Changes, compares, copies and reads short texts byte by byte, with letter case handled by plain
 * ASCII ranges instead of the C locale. Upper_Case and Trim_Right work in place on a terminated,
 * writable text and return the same pointer, so calls can be nested.
 */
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

}  // namespace wendro::db
