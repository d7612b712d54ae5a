/*
 * Checks the comma-separated line format from three sides. SplitLine is run against a table of
 * hand-written lines, Append_Field output is fed back through SplitLine, and Transfer_Writer and
 * Transfer_Reader work on real files. The last two tests compare the whole run log, so they work
 * inside a Tool_Root of their own and an extra message fails them too.
 */
#include "transfer/transfer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/test_env.h"

namespace wendro::transfer {
namespace {

// Q stands for a double quote and _ for a blank, as in the line layouts the
// exporters' readers document.
std::string Decode(std::string text) {
  // Works on the by-value copy, one character for one: QaQQbQ, becomes "a""b", in the real layout.
  // A literal Q or underscore therefore cannot appear in a case.
  for (char& c : text) {
    if (c == 'Q') c = '"';
    if (c == '_') c = ' ';
  }
  return text;
}

struct Split_Case {
  const char* line;
  std::vector<std::string> elements;
  // The expected return value of SplitLine; false goes with an empty element list.
  bool has_fields = true;
};

TEST(SplitLine, FollowsTheLineRules) {
  // A comma at the line's end adds an empty last field after unquoted text (a,b, gives three
  // fields), but not after an empty field (a,, gives two) or a closing quote (QaQQbQ, gives one).
  // Leading blanks are dropped, trailing blanks and tabs are kept.
  const std::vector<Split_Case> cases = {
      {"a,b,", {"a", "b", ""}},
      {"a,b", {"a", "b"}},
      {"a,,", {"a", ""}},
      {",", {""}},
      {",,", {"", ""}},
      {"", {}, false},
      {"___", {}, false},
      {"_a_b_,c", {"a_b_", "c"}},
      {"Qx,yQ,b,", {"x,y", "b", ""}},
      {"QaQQbQ,", {"aQb"}},
      {"QaQ_,b,", {"a", "", "b", ""}},
      {"QabQc,", {"ab", "c", ""}},
      {"abQc,", {"abQc", ""}},
      {"Qabc", {"abc"}},
      {"\tx,", {"\tx", ""}},
  };
  for (const Split_Case& c : cases) {
    String_List fields;
    const std::string line = Decode(c.line);
    std::vector<std::string> expected;
    for (const std::string& e : c.elements) expected.push_back(Decode(e));
    // The same list is passed for all three endings, so SplitLine must replace its contents;
    // appending would fail at the second ending.
    for (const std::string& ending : {std::string("\n"), std::string("\r\n"), std::string()}) {
      EXPECT_EQ(SplitLine(line + ending, fields), c.has_fields) << c.line;
      EXPECT_EQ(fields, expected) << "line " << c.line << " ending " << ending.size();
    }
  }
}

// Where char is signed these bytes are negative, so a plain "not above blank" comparison would
// take them for blanks.
TEST(SplitLine, KeepsBytesAbove0x7F) {
  String_List fields;
  ASSERT_TRUE(SplitLine("\xE4\xF6\xFC\xDF,\x80\xFF,\n", fields));
  EXPECT_EQ(fields, (String_List{"\xE4\xF6\xFC\xDF", "\x80\xFF", ""}));
}

// Every value the exporters may meet must split back exactly as written.
TEST(TransferLine, WriterAndSplitterRoundTripHostileValues) {
  const std::vector<std::string> values = {
      "",           "plain",          "with,comma",     " leading blank", "\"leading quote",
      "in\"ner",    "doubled\"\"",    "\"",             ",",              "trailing blank ",
      "\ttab\t",    "\x80\x9f\xff\xe4", "'; DROP TABLE Zcs1140Trm; --", std::string(10000, 'x'),
      "\" , \"",    "a,\"b\",c",
  };
  std::string line;
  for (const std::string& v : values) Append_Field(line, v);
  String_List fields;
  ASSERT_TRUE(SplitLine(line + "\n", fields));
  // Only a lower bound, because the comma after the last value can add an empty field. It also
  // keeps the index below in range.
  ASSERT_GE(fields.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(fields[i], values[i]) << i;
}

// A line end at the front of a value, or alone, becomes a leading blank
// that must survive the splitter too.
TEST(TransferLine, LineEndsInsideAValueBecomeBlanks) {
  const std::pair<std::string, std::string> cases[] = {
      {"two\r\nlines", "two  lines"}, {"\nx", " x"}, {"\rx", " x"}, {"\r", " "}, {"\n", " "}, {"\r\n", "  "},
      {"\n\"q", " \"q"},             {"x\n", "x "}, {"\n,", " ,"},
  };
  for (const auto& [value, arrives] : cases) {
    std::string line;
    Append_Field(line, value);
    Append_Field(line, "next");
    String_List fields;
    ASSERT_TRUE(SplitLine(line, fields));
    // The closing empty field comes from the comma written after the unquoted "next".
    EXPECT_EQ(fields, (String_List{arrives, "next", ""})) << line;
  }
}

TEST(TransferFile, LongLinesReadWholeAndLastLineWithoutEnd) {
  const std::string path = test::Test_Dir() + "/long.dat";
  {
    // Close is not called: the row must be in the file once the writer is destroyed at the end of
    // this block, before the file is read again.
    Transfer_Writer writer;
    ASSERT_TRUE(writer.Create(path.c_str()));
    const std::string big(5000, 'n');
    std::string_view row[] = {"TRM", big, "end"};
    writer.Write_Fields(row);
  }
  test::Write_File(path, test::Read_File(path) + "\r\nlast,line");
  Transfer_Reader reader;
  ASSERT_TRUE(reader.Open(path.c_str()));
  std::vector<String_List> lines;
  For_Each_Line(reader, [&](const String_List& fields) { lines.push_back(fields); });
  ASSERT_EQ(lines.size(), 2u);  // the blank CR line yields no fields
  EXPECT_EQ(lines[0][1].size(), 5000u);
  EXPECT_EQ(lines[0][2], "end");
  EXPECT_EQ(lines[1], (String_List{"last", "line"}));
}

// A NUL byte in a damaged file ends its line's fields there; the next line
// is not touched.
TEST(TransferFile, NulByteStaysInsideItsLine) {
  const std::string path = test::Test_Dir() + "/nul.dat";
  // The explicit length of 20 (9 + 11 bytes) is needed, as a plain C string would stop at the NUL
  // after "a,b".
  test::Write_File(path, std::string("a,b\0c,d,\nnext,line,\n", 20));
  Transfer_Reader reader;
  ASSERT_TRUE(reader.Open(path.c_str()));
  std::vector<String_List> lines;
  For_Each_Line(reader, [&](const String_List& fields) { lines.push_back(fields); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (String_List{"a", "b"}));
  EXPECT_EQ(lines[1], (String_List{"next", "line", ""}));
}

// A file that cannot be written whole (here: a full device) is reported,
// never passed off as written.
TEST(TransferFile, WriteFailureIsReported) {
  // On Linux this device opens normally but fails writes with "no space left", so Create succeeds
  // and the error must surface by Close.
  if (!test::File_Exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  test::Tool_Root root;
  test::Scoped_Cwd cwd(root.Work());
  Transfer_Writer writer;
  ASSERT_TRUE(writer.Create("/dev/full"));
  std::string_view row[] = {"TRM", "T1"};
  writer.Write_Fields(row);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(writer.Close());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Schreiben der Temporärdatei (/dev/full) fehlgeschlagen\n");
  EXPECT_EQ(root.Run_Log(), "/dev/full: Schreibfehler -> Datei unvollständig.\n");
}

TEST(TransferFile, ShortLinesAreNamedInTheRunLog) {
  test::Tool_Root root;
  test::Scoped_Cwd cwd(root.Work());
  EXPECT_TRUE(Has_Fields(String_List{"a", "b", "c"}, 3, "SldKopf.dat"));
  // Two fields where 7 are needed; the first one, KOPF1, names the record in the log.
  EXPECT_FALSE(Has_Fields(String_List{"KOPF1", "b"}, 7, "SldKopf.dat"));
  EXPECT_EQ(root.Run_Log(), "SldKopf.dat: Satz \"KOPF1\" unvollständig (weniger als 7 Felder) -> nicht übernehmen.\n");
}

}  // namespace
}  // namespace wendro::transfer
