#include "verify/table_check.h"

// Rows packed by the server into one JSON array of texts, taken apart, and
// the text of a write as the server would pack its row.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "db/catalog.h"
#include "db/census.h"
#include "db/columns.h"
#include "db/connection.h"
#include "db/existing_row.h"
#include "db/record.h"
#include "db/statement.h"
#include "db/text.h"
#include "log/account.h"
#include "log/progress.h"

namespace wendro::verify::read_back {

// Write w of the chunk as the server packs its row when the row holds the
// write's values byte for byte (an empty value as NULL); false when the
// write leaves a column uncompared.
bool Table_Check::Packed_Text_Of(std::size_t w, std::string_view& text) {
  if (lines_.empty()) {
    const Expected_Row& row = chunk_[w];
    if (std::find(row.compared.begin(), row.compared.end(), false) != row.compared.end()) return false;
    text = Packed_Text(row.values.size(), [&](std::size_t i) { return std::string_view(row.values[i]); });
    return true;
  }
  // A full write compares every column.
  const Written_Line& line = lines_[w];
  if (line.entry.write != account::Write::Full) return false;
  text = Packed_Text(Select_Values(), [&](std::size_t i) { return Written_Value(line.record, line.entry, i); });
  return true;
}

// The values as one JSON array, written into expected_text_.
template <typename Value_At>
std::string_view Table_Check::Packed_Text(std::size_t values, Value_At&& value_at) {
  std::size_t at = 0;
  // Room for what comes next: a separator, a value with every byte
  // escaped, its quotes and the closing bracket.
  auto room = [&](std::size_t value) {
    const std::size_t needed = at + separator_.size() + 6 * value + 3;
    if (expected_text_.size() < needed) expected_text_.resize(2 * needed);
    return expected_text_.data() + at;
  };
  char* out = room(0);
  *out++ = '[';
  for (std::size_t i = 0; i < values; ++i) {
    const std::string_view value = value_at(i);
    at = static_cast<std::size_t>(out - expected_text_.data());
    out = room(value.size());
    if (i > 0) out = std::copy(separator_.begin(), separator_.end(), out);
    if (value.empty()) {
      out = std::copy_n("null", 4, out);
      continue;
    }
    *out++ = '"';
    for (const char c : value) out = Put_Json_Char(c, out);
    *out++ = '"';
  }
  *out++ = ']';
  return std::string_view(expected_text_.data(), static_cast<std::size_t>(out - expected_text_.data()));
}

// One byte of a JSON string: quotes and backslashes behind a backslash,
// control characters by name or as \u00XX; at most six bytes out.
char* Table_Check::Put_Json_Char(char c, char* out) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && c != '"' && c != '\\') {
    *out++ = c;
    return out;
  }
  *out++ = '\\';
  switch (c) {
    case '"': case '\\': *out++ = c; break;
    case '\b': *out++ = 'b'; break;
    case '\f': *out++ = 'f'; break;
    case '\n': *out++ = 'n'; break;
    case '\r': *out++ = 'r'; break;
    case '\t': *out++ = 't'; break;
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      out = std::copy_n("u00", 3, out);
      *out++ = kHex[byte >> 4];
      *out++ = kHex[byte & 15];
    }
  }
  return out;
}

// A packed row holds the values as a JSON array: null, a number, or a text
// in double quotes with a backslash before each quote and backslash within
// and control characters escaped. The closing bracket ends the row; a row
// cut short, or one with an escape that stands for no single ASCII byte,
// is not whole.
bool Table_Check::Unpack(std::string_view text, std::string_view slot, db::Record& row) {
  const std::size_t values = fetch_fields_.size() - 1;
  if (text.empty() || text[0] != '[') return false;
  std::size_t at = 1;
  for (std::size_t field = 0; field < values; ++field) {
    if (field > 0 && (at == text.size() || text[at++] != ',')) return false;
    while (at < text.size() && text[at] == ' ') ++at;
    std::string_view value;
    if (!Read_Json_Value(text, at, value)) return false;
    // Trimmed like a fetched value: after the cut to the field's width.
    const int at_field = static_cast<int>(field);
    row.Set(at_field, Trimmed(value));
    if (value.size() >= static_cast<std::size_t>(row.Width(at_field) - 1)) db::Trim_Right(row.Text(at_field));
  }
  if (at + 1 != text.size() || text[at] != ']') return false;
  row.Set(static_cast<int>(values), slot);
  return true;
}

// Reads the value at text[at] into value (a part of text, or value_ where
// the text holds escapes; null is empty); at moves past it.
bool Table_Check::Read_Json_Value(std::string_view text, std::size_t& at, std::string_view& value) {
  if (at == text.size()) return false;
  const std::size_t from = at;
  if (text[at] != '"') {
    while (at < text.size() && text[at] != ',' && text[at] != ']') ++at;
    value = text.substr(from, at - from);
    if (value == "null") value = {};
    return at < text.size();
  }
  at = Text_End(text, from + 1);
  if (at == text.size()) return false;
  if (text[at] == '"') {
    value = text.substr(from + 1, at - from - 1);
    ++at;
    return true;
  }
  value_.clear();
  at = from + 1;
  if (!Read_Escaped(text, at)) return false;
  value = value_;
  return true;
}

// Where the text part from at ends: at its closing quote or its next
// backslash (text.size() when neither follows).
std::size_t Table_Check::Text_End(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] != '"' && text[at] != '\\') ++at;
  return at;
}

int Table_Check::Hex_Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The rest of a text from its first backslash on, into value_.
bool Table_Check::Read_Escaped(std::string_view text, std::size_t& at) {
  for (;;) {
    const std::size_t end = Text_End(text, at);
    if (end == text.size()) return false;
    value_.append(text.substr(at, end - at));
    at = end + 1;
    if (text[end] == '"') return true;
    if (at == text.size()) return false;
    const char escaped = text[at++];
    switch (escaped) {
      case '"': case '\\': case '/': value_ += escaped; break;
      case 'b': value_ += '\b'; break;
      case 'f': value_ += '\f'; break;
      case 'n': value_ += '\n'; break;
      case 'r': value_ += '\r'; break;
      case 't': value_ += '\t'; break;
      case 'u': {
        // Control characters come as \u00XX; any other code point would
        // need the server's encoding to be turned back into bytes.
        unsigned code = 0;
        if (text.size() - at < 4) return false;
        for (int i = 0; i < 4; ++i) {
          const int digit = Hex_Digit(text[at++]);
          if (digit < 0) return false;
          code = code * 16 + static_cast<unsigned>(digit);
        }
        if (code >= 0x80) return false;
        value_ += static_cast<char>(code);
        break;
      }
      default: return false;
    }
  }
}

// The packed row: room for every value with each byte escaped, and the
// slot number.
std::vector<db::Field_Spec> Table_Check::Packed_Fields(const std::vector<db::Field_Spec>& fields) {
  int width = 2;
  for (std::size_t i = 0; i + 1 < fields.size(); ++i) width += 2 * (fields[i].width + db::Record::kFetchSlack) + 4;
  return {db::Field_Spec{"packed", width}, fields.back()};
}

// Texts and exact numbers arrive as text alike; other types keep the
// driver's own conversion.
bool Table_Check::Packs_As_Text(short type) {
  switch (type) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR: case SQL_WCHAR: case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: case SQL_INTEGER: case SQL_SMALLINT: case SQL_BIGINT: case SQL_TINYINT:
    case SQL_NUMERIC: case SQL_DECIMAL:
      return true;
    default:
      return false;
  }
}

}  // namespace wendro::verify::read_back
