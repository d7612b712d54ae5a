#include <gtest/gtest.h>

#include <string_view>

#include "db/text.h"

namespace wendro::db {
namespace {

// One rule for a refused insert's row and for the read-back: a value pair
// that one of them took as equal and the other as different would count a
// row as already there that the check then reports as differing.
TEST(ValuesAgreeTest, PairsInTextAndNumberColumns) {
  struct Case {
    std::string_view written;
    std::string_view found;
    bool as_text;
    bool as_number;
  };
  const Case cases[] = {
      {"abc", "abc", true, true},
      {"abc", "abc  \t", true, true},     // a fixed-width column's padding
      {"abc\t", "abc ", true, true},
      {"abc", " abc", false, false},     // a blank in front of a text is its own
      {"abc", "ABC", false, false},
      {"", "", true, true},              // NULL reads back empty: NULL and empty agree
      {"", "   ", true, true},
      {"", "0", false, false},           // but NULL is not zero
      {"05", "5", false, true},
      {"5", "5.000", false, true},
      {"-0", "0.0", false, true},
      {"+7", "7", false, true},
      {"0.50", ".5", false, true},
      {" 5", "5", false, true},          // the servers read a number past its leading blanks
      {"5 ", "  5", false, true},
      {"5", "6", false, false},
      {"-5", "5", false, false},
      {"5x", "5", false, false},
      {"1.2.3", "1.2.3", true, true},    // equal bytes agree, number or not
      {"1.2.3", "1.23", false, false},
      {"-", "-0", false, false},
      {".", "0", false, false},
      {"\t5", "5", false, false},        // only blanks in front, as before
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Values_Agree(c.written, c.found, false), c.as_text) << '"' << c.written << "\" ~ \"" << c.found << '"';
    EXPECT_EQ(Values_Agree(c.written, c.found, true), c.as_number) << '"' << c.written << "\" ~ \"" << c.found << '"';
    EXPECT_EQ(Values_Agree(c.found, c.written, true), c.as_number) << "turned round: \"" << c.found << '"';
  }
}

}  // namespace
}  // namespace wendro::db
