#include "log/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <string>

#include "db/record.h"

namespace wendro::log {
namespace {

class CodePageTest : public testing::Test {
 protected:
  void TearDown() override { Reset_Code_Page(); }

  static std::string Format(std::size_t capacity, const char* format, ...) {
    std::string buffer(capacity, 'X');
    va_list args;
    va_start(args, format);
    const std::size_t length = Format_Own_Text(buffer.data(), buffer.size(), format, args);
    va_end(args);
    EXPECT_EQ(buffer[length], '\0');
    return buffer.substr(0, length);
  }
};

TEST_F(CodePageTest, NamesAreMatchedWithoutLetterCase) {
  for (const char* name : {"cp1252", "Windows-1252", "CP1252"}) {
    ASSERT_TRUE(Select_Code_Page(name)) << name;
    EXPECT_EQ(Code_Page_Number(), 1252u);
  }
  ASSERT_TRUE(Select_Code_Page("utf8"));
  EXPECT_TRUE(Code_Page_Is_Utf8());
  ASSERT_TRUE(Select_Code_Page("latin1"));
  EXPECT_EQ(Code_Page_Number(), 28591u);
  for (const char* name : {"KOI8-R", "CP12520", "CP125", "UTF-8 ", "1252"}) {
    EXPECT_FALSE(Select_Code_Page(name)) << name;
    EXPECT_EQ(Code_Page_Number(), 28591u) << "an unknown name changes nothing";
  }
  ASSERT_TRUE(Select_Code_Page(""));
  EXPECT_TRUE(Code_Page_Is_Utf8()) << "the Linux default";
}

// The tool's words are converted, the values are not: a value is bytes of
// the data source already, whatever they would mean as UTF-8.
TEST_F(CodePageTest, FormatConvertsTheWordsAndLeavesTheValues) {
  const char* format = "Saldotab. %s : keinem Terminal zugeordnet -> nicht übernehmen.";
  ASSERT_TRUE(Select_Code_Page("CP1252"));
  EXPECT_EQ(Format(5000, format, "ALT\xD6L"), "Saldotab. ALT\xD6L : keinem Terminal zugeordnet -> nicht \xFC" "bernehmen.");
  EXPECT_EQ(Format(5000, format, "\xC3\xBC"), "Saldotab. \xC3\xBC : keinem Terminal zugeordnet -> nicht \xFC" "bernehmen.");
  EXPECT_EQ(Format(5000, "%d%% Tür", 100), "100% T\xFCr");

  ASSERT_TRUE(Select_Code_Page("CP850"));
  EXPECT_EQ(Own_Text("Öffnen der Temporärdatei"), "\x99" "ffnen der Tempor\x84" "rdatei");
  ASSERT_TRUE(Select_Code_Page("UTF-8"));
  EXPECT_EQ(Format(5000, format, "ALT\xD6L"), std::string("Saldotab. ALT\xD6L : keinem Terminal zugeordnet -> nicht übernehmen."));
}

TEST_F(CodePageTest, CharactersTheCodePageLacksBecomeQuestionMarks) {
  ASSERT_TRUE(Select_Code_Page("CP1252"));
  EXPECT_EQ(Own_Text("a→b ✓ ü"), "a?b ? \xFC");
  EXPECT_EQ(Code_Page_To_Utf8("T\xFCr \x81 \x80"), "Tür ? €");
  ASSERT_TRUE(Select_Code_Page("UTF-8"));
  EXPECT_EQ(Code_Page_To_Utf8("T\xFCr"), "T\xFCr") << "UTF-8 passes every byte";
}

TEST_F(CodePageTest, Utf8CutEndsAfterTheLastWholeCharacter) {
  struct Case {
    std::string value;
    std::size_t max_bytes;
    std::size_t cut;
  };
  const Case cases[] = {
      {"abc", 5, 3},
      {"abcdef", 4, 4},
      {"abc\xC3\xA4", 4, 3},               // two-byte letter across the end
      {"abc\xC3\xA4", 5, 5},               // fits exactly
      {"ab\xE2\x82\xAC" "x", 4, 2},        // three bytes
      {"a\xF0\x9F\x98\x80", 4, 1},         // four bytes
      {"abc\xC3" "A", 4, 4},               // a lead byte without its follower is a character
      {"abc\xE4\xFC\xDF", 4, 4},           // cp1252 bytes under UTF-8: one character each
      {"abc\x80\x80", 4, 4},               // stray continuation bytes
      {"abc\xC0\x80", 4, 4},               // overlong form: not UTF-8
      {"ab\xED\xA0\x80", 4, 4},            // surrogate: not UTF-8
      {"ab\xF4\x90\x80\x80", 4, 4},        // beyond U+10FFFF: not UTF-8
      {"\xC3\xA4\xC3\xA4", 3, 2},
      {"\xC3\xA4", 1, 0},
  };
  ASSERT_TRUE(Select_Code_Page("UTF-8"));
  for (const Case& c : cases) EXPECT_EQ(Cut_Length(c.value, c.max_bytes), c.cut) << testing::PrintToString(c.value);
  ASSERT_TRUE(Select_Code_Page("CP1252"));
  for (const Case& c : cases) {
    EXPECT_EQ(Cut_Length(c.value, c.max_bytes), std::min(c.value.size(), c.max_bytes))
        << "8-bit: " << testing::PrintToString(c.value);
  }
}

TEST_F(CodePageTest, LongLineIsCutBeforeAHalfCharacter) {
  ASSERT_TRUE(Select_Code_Page("UTF-8"));
  EXPECT_EQ(Format(8, "%s", "abcdef\xC3\xA4"), "abcdef");
  EXPECT_EQ(Format(8, "abcdefä"), "abcdef");
  EXPECT_EQ(Format(8, "%s", "abcdef\xC3" "A"), "abcdef\xC3");
}

// Every cut of a record's field: a value read back from a transfer file
// (Set, Fill) and a column as a fetch left it (Terminate_And_Trim, with the
// bytes after the field's end in the fetch buffer).
TEST_F(CodePageTest, RecordFieldsAreCutToWholeCharacters) {
  static constexpr db::Field_Spec kFields[] = {{"Nam", 5}, {"Txt", 5}};
  db::Record record(kFields);
  ASSERT_TRUE(Select_Code_Page("UTF-8"));
  record.Fill(std::array{0, 1}, {"ab\xC3\xB6\xC3\xBC", "abc\xC3\xBC"}, 0);
  EXPECT_EQ(record.View(0), "ab\xC3\xB6");
  EXPECT_EQ(record.View(1), "abc");

  // As a driver writes them into Fetch_Width bytes: the byte after the
  // field's end tells a cut letter from an 8-bit byte.
  const std::string letter = "abc\xC3\xBCx";
  const std::string eight_bit = "abc\xC3" "Ax";
  ASSERT_LE(letter.size() + 1, static_cast<std::size_t>(record.Fetch_Width(0)));
  std::copy(eight_bit.begin(), eight_bit.end() + 1, record.Text(0));
  std::copy(letter.begin(), letter.end() + 1, record.Text(1));
  record.Terminate_And_Trim();
  EXPECT_EQ(record.View(0), "abc\xC3");
  EXPECT_EQ(record.View(1), "abc");

  ASSERT_TRUE(Select_Code_Page("CP1252"));
  record.Set(1, "abc\xC3\xBC");
  EXPECT_EQ(record.View(1), "abc\xC3");
}

}  // namespace
}  // namespace wendro::log
