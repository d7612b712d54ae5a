// Data nobody has cleaned, through the whole tool: terminal, reader, table
// and key values with commas, double quotes, apostrophes, leading blanks,
// tabs, line ends, 8-bit bytes, printf directives and SQL that must never
// run, values at their full widths and beyond. Each target row is compared
// with what the migration rules make of its source row.
//
// PostgreSQL: the data sources set the client encoding WIN1252, so every
// byte 0x80 to 0xFF travels, except 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which
// WIN1252 leaves undefined: a UTF8 database refuses them (SQLSTATE 22P05),
// already when the source row is written. The values here leave them out.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/account_check.h"
#include "support/test_env.h"

namespace wendro {
namespace {

using Value = std::optional<std::string>;      // nullopt: NULL
using Source_Row = std::map<std::string, std::string>;  // a column left out is NULL
using Target_Row = std::vector<Value>;

// Both comparisons of the run log below frame their expected text with this line and kEndLine and
// compare the whole log, so a message that nobody foresaw fails the test wherever it stands.
const std::string kStartLine = "\n>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>Import gestartet:\n";
const std::string kEndLine = "\n<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<Import beendet:\n";

// Everything a field may hold that a careless tool would stumble over. The
// full-width values are this text repeated.
const std::string kMix = "a,\"b' c;--\t?{fn x}%s%n\\\x80\xe4\xfc\xdf\xff\x9f\xa0";

// The text must not be empty, or a length above zero would never be reached.
std::string Repeat(const std::string& text, std::size_t length) {
  std::string out;
  while (out.size() < length) out += text;
  // The loop appends whole copies and overshoots, so the surplus goes here: kMix has 30 bytes, a
  // length of 45 builds 60 and keeps 45. Short lengths give its beginning, 5 being a,"b' and
  // nothing more.
  return out.substr(0, length);
}

// A name of full width that ends in a letter, so that no trimming changes it.
std::string Full_Name(std::size_t length) { return Repeat(kMix, length - 1) + "Z"; }

// This name links a terminal to its communication row and its readers, so it has to survive as a
// lookup key and not only as a stored value. The constants below are shared between tables for the
// same reason.
const std::string kDropTerminals = "x'); DROP TABLE Zcs1140Trm; --";
// Names a terminal type and one reader but no terminal, so that reader is reached only in the
// second pass of Expect_Readers.
const std::string kDeleteTenants = "'; DELETE FROM ZCS112MND; --";
// The names of balance tables and keyboards stay within ten bytes, because Fetched reads those
// columns with a width of 11. A longer one would be cut and could no longer be told from another
// with the same beginning.
const std::string kBalance1 = "');DROP--";
const std::string kBalance2 = "  Pause,\"";
const std::string kKeyboard1 = "K'1;--\"";
const std::string kKeyboard2 = "\tTab,x";

// ---------------------------------------------------------------------------
// Source rows, in the order they are written (and read back by the cursors).

struct Installation {
  // The rows refer to each other by name: ComNam and ZlsTrm to a terminal, TsmSal to TslNam and
  // TsaSal, TsmTas to TttNam and TtaNum. A renamed row needs its partners renamed too, or the
  // expectations lose it.
  std::vector<Source_Row> terminals, communication, readers, terminal_types, heads, positions, keyboards, keys;
};

// Each value starts at the beginning of kMix, so columns of one length hold the same bytes. Two
// such columns that were swapped would not be noticed through this row; the rows with individual
// values have to show that.
Source_Row Full_Widths(const std::vector<std::pair<const char*, std::size_t>>& columns) {
  Source_Row row;
  for (const auto& [column, length] : columns) row[column] = Repeat(kMix, length);
  return row;
}

// Builds the same rows at each call. The test loads them, derives its expectations from them and
// finally counts the source tables against them, so a row added here is covered in all three
// places.
Installation Hostile_Installation() {
  Installation in;
  // With 255 bytes the name just fits the width of 256 that Fetched uses for names, and the
  // closing letter keeps the right trim from shortening it. It can therefore still link terminal,
  // communication and readers.
  const std::string long_name = Full_Name(255);

  // The types cover the branches of Device_Type: complete codes, "6", and "33" with 3689 in the
  // application path. A new short type needs a branch there as well, since the helper reports a
  // failure for one it does not know.
  in.terminals = {
      {{"TrmNam", kDropTerminals}, {"TrmMod", "3527-010"}, {"TrmTas", "\"K1\""}, {"TrmSal", kBalance1},
       {"TrmUpl", "%s%n%d"}, {"TrmDnl", "--"}, {"TrmSpr", "\xc4\xd6\xdc\xdf\xe4"}, {"TrmDtm", "\""},
       {"TrmApp", "C:\\Quorvalis\\bin, \"app\".exe"}, {"TrmLog", "Zeile1\r\nZeile2"},
       {"TrmPra", "  f\xfchrende Leerzeichen"}, {"TrmSyn", ","}, {"TrmFnk", "'"}, {"TrmDis", "\""}, {"TrmTon", " a"},
       {"TrmDau", "1,5"}, {"TrmLst", "\x80\x9f\xa0\xff"}, {"TrmHst", "   "}, {"TrmAlf", ";--"},
       {"TrmSto", "Lager, Tor 3   \t"}, {"TrmTxt", Repeat(kMix, 60)}, {"TrmKtx", "\t\tTabs\t"}, {"TrmSta", "1"},
       {"TrmErf", "Altbestand"}, {"TrmInt", "'"}},
      // Every field at its full width, the type a code of eight characters.
      [&] {
        Source_Row row = Full_Widths({{"TrmInt", 5}, {"TrmTas", 10}, {"TrmSal", 10}, {"TrmUpl", 10}, {"TrmDnl", 10},
                                      {"TrmSpr", 5}, {"TrmDtm", 5}, {"TrmApp", 200}, {"TrmLog", 200}, {"TrmPra", 200},
                                      {"TrmSyn", 1}, {"TrmFnk", 1}, {"TrmDis", 1}, {"TrmTon", 5}, {"TrmDau", 5},
                                      {"TrmLst", 5}, {"TrmHst", 5}, {"TrmAlf", 5}, {"TrmSto", 30}, {"TrmKtx", 10},
                                      {"TrmSta", 5}, {"TrmErf", 50}});
        // TrmNam and TrmMod are set by hand because kMix would give neither a usable link nor a
        // known type. 3689-614 is one of the types whose readers get a grid position even at
        // address 1.
        row["TrmNam"] = long_name;
        row["TrmMod"] = "3689-614";
        row["TrmTxt"] = Repeat(kMix, 70);  // longer than its field
        // Replaces the 200 bytes set above by 230, so that the cut itself is tested: Fetched keeps
        // the first 200 with its width of 201.
        row["TrmApp"] = Repeat(kMix, 230);
        return row;
      }(),
      // Line ends at the front, inside and alone: each arrives as a blank.
      {{"TrmNam", "  Pforte, \"Nord\" \xe4"}, {"TrmMod", "x',\"--\xe4;"}, {"TrmTxt", "\nNord"}, {"TrmKtx", "\r"}},
      {{"TrmNam", "\xc4rger \x80 \xff"}, {"TrmMod", "6"}, {"TrmTxt", "\rS\xfc" "d"}, {"TrmKtx", "\n"}},
      {{"TrmNam", "Kantine \"3689\""}, {"TrmMod", "33"}, {"TrmApp", "Modell x3689y, 'alt'"},
       {"TrmTxt", "Kan\rti\nne"}},
  };
  // Each terminal needs a row here with the same name, even one without any other value, because
  // Expect_Terminals stops with a failure when it finds none.
  in.communication = {
      {{"ComNam", kDropTerminals}, {"ComIpa", "10.0.0.1'--"}, {"ComGat", "\"gw\""}, {"ComShs", "a,b"},
       {"ComEvp", " x"}, {"ComTmp", "\t1"}, {"ComSub", "255.255.255.0"}, {"ComTwx", "'; --"}, {"ComPor", "\"9\""},
       {"ComSch", "1,2"}, {"ComSto", "\x80\xff"}, {"ComLkn", "+49"}, {"ComVor", "(0)89,"}, {"ComTel", "\"12 34\""},
       {"ComDwl", Repeat(kMix, 40)}, {"ComGid", "%n"}, {"ComLer", "'\","}},
      [&] {
        // The three parts of the number together are too long to be joined.
        Source_Row row = Full_Widths({{"ComIpa", 15}, {"ComGat", 15}, {"ComShs", 15}, {"ComEvp", 5}, {"ComTmp", 5},
                                      {"ComSub", 15}, {"ComTwx", 10}, {"ComPor", 6}, {"ComSch", 6}, {"ComSto", 6},
                                      {"ComLkn", 5}, {"ComVor", 10}, {"ComTel", 20}, {"ComDwl", 32}, {"ComGid", 5},
                                      {"ComLer", 3}});
        row["ComNam"] = long_name;
        return row;
      }(),
      {{"ComNam", "  Pforte, \"Nord\" \xe4"}},
      {{"ComNam", "\xc4rger \x80 \xff"}, {"ComLkn", "0"}, {"ComTel", "'"}},
      {{"ComNam", "Kantine \"3689\""}},
  };
  // The reader numbers are chosen for the arithmetic in Expect_Readers: one with text behind its
  // digits, one of five digits, a negative one, and some on either side of the step from 8 to 9
  // where a new unit begins.
  in.readers = {
      {{"ZlsTrm", kDropTerminals}, {"ZlsLes", "1"}, {"ZlsTxt", "Leser \"innen\", T\xfcr"}, {"ZlsKtx", "'; --"},
       {"ZlsZko", ","}, {"ZlsAus", "\""}, {"ZlsTfr", " b"}, {"ZlsTvr", "\t"}, {"ZlsSta", "\xe4"}, {"ZlsErf", "alt"}},
      {{"ZlsTrm", kDropTerminals}, {"ZlsLes", "9'--"}, {"ZlsTxt", "\rT\xfcr"}, {"ZlsKtx", "\n"}},
      {{"ZlsTrm", kDropTerminals}, {"ZlsLes", "2"}, {"ZlsTxt", Repeat(kMix, 60)}},
      {{"ZlsTrm", kDropTerminals}, {"ZlsLes", "3"}, {"ZlsAdr", "\"1\""}, {"ZlsEin", "E'1"}, {"ZlsTxt", "Le\ns\rer"}},
      [&] {
        Source_Row row = Full_Widths({{"ZlsZko", 5}, {"ZlsAus", 5}, {"ZlsTfr", 5}, {"ZlsTvr", 5}, {"ZlsTxt", 50},
                                      {"ZlsKtx", 10}, {"ZlsSta", 5}, {"ZlsErf", 50}});
        row["ZlsTrm"] = long_name;
        // Works out to address 1 and unit 1544, since 12344 divides by 8 without a remainder:
        // 12344 / 8 + 1 is 1544.
        row["ZlsLes"] = "12345";
        return row;
      }(),
      {{"ZlsTrm", long_name}, {"ZlsLes", "-7"}},
      {{"ZlsTrm", "  Pforte, \"Nord\" \xe4"}, {"ZlsLes", "1"}, {"ZlsTxt", "\nTor"}, {"ZlsKtx", "\r"}},
      {{"ZlsTrm", "\xc4rger \x80 \xff"}, {"ZlsLes", "10"}, {"ZlsTxt", "  \"\""}},
      {{"ZlsTrm", "Kantine \"3689\""}, {"ZlsLes", "1"}},
      {{"ZlsTrm", kDeleteTenants}, {"ZlsLes", "4"}, {"ZlsTxt", "'); DROP TABLE Zcs401Zls; --"}},
  };
  // Only these rows decide which balance tables and keyboards are migrated; Used_By does not look
  // at TrmSal or TrmTas of the terminals. Each of the two rows names one balance table and one
  // keyboard.
  in.terminal_types = {
      {{"TsmNam", "Tsm, \"zwei\""}, {"TsmTyp", "3527-010"}, {"TsmTas", kKeyboard1}, {"TsmSal", kBalance1},
       {"TsmUpl", "'"}, {"TsmDnl", "\""}, {"TsmSpr", " x"}, {"TsmTxt", Repeat(kMix, 60)}, {"TsmKtx", "--"},
       {"TsmKsw", "J"}, {"TsmSta", "\xff"}, {"TsmErf", "alt"}},
      {{"TsmNam", kDeleteTenants}, {"TsmTyp", "3689-010"}, {"TsmTas", kKeyboard2}, {"TsmSal", kBalance2}},
  };
  // The first text has 45 bytes and shrinks to the 30 that Fetched_Text keeps. The third head is
  // there to be skipped and named in the run log.
  in.heads = {
      {{"TslNam", kBalance1}, {"TslDau", "\"30\""}, {"TslTxt", Repeat(kMix, 45)}, {"TslSta", "1"}, {"TslErf", "x"}},
      {{"TslNam", kBalance2}, {"TslDau", "12345"}, {"TslTxt", "\xc4\xd6\xdc, \"Saldo\" 'x'"}, {"TslSta", "--"},
       {"TslDat", "2024-01-02 03:04:05"}},
      {{"TslNam", "FREI'"}},  // no terminal names it
  };
  // The positions of the two tables are interleaved on purpose: the running number must count
  // within its table, not over the whole list. A value of just CR or LF has to arrive as one
  // blank, not as NULL.
  in.positions = {
      {{"TsaSal", kBalance1}, {"TsaLfd", "1"}, {"TsaAnz", "1,5"}, {"TsaAus", "'; --"}, {"TsaSta", "1"},
       {"TsaErf", "alt"}, {"TsaSpl", "\""}},
      {{"TsaSal", kBalance1}, {"TsaLfd", "2"}, {"TsaAus", Repeat(kMix, 8)}, {"TsaSta", "  1"}, {"TsaSpl", ",x"}},
      {{"TsaSal", kBalance2}, {"TsaLfd", "\xe4"}, {"TsaAnz", "\t7"}, {"TsaAus", "\""}, {"TsaSpl", "ab"}},
      {{"TsaSal", kBalance1}, {"TsaLfd", "3"}, {"TsaAus", "\nab"}},
      {{"TsaSal", kBalance1}, {"TsaLfd", "4"}, {"TsaAus", "a\rb\nc"}},
      {{"TsaSal", kBalance1}, {"TsaLfd", "5"}, {"TsaAus", "\r"}},
      {{"TsaSal", kBalance2}, {"TsaLfd", "6"}, {"TsaAus", "\rab"}},
      {{"TsaSal", kBalance2}, {"TsaLfd", "7"}, {"TsaAus", "\n"}},
      {{"TsaSal", "FREI'"}, {"TsaLfd", "1"}},
  };
  // The first keyboard has the type 3689-010, which changes type, kind and second text in the
  // target; the second has a type that passes unchanged. TttTas is 7 in the source, while "1" is
  // expected in the target.
  in.keyboards = {
      {{"TttNam", kKeyboard1}, {"TttTxt", Repeat(kMix, 40)}, {"TttKtx", "\"ktx\""}, {"TttSta", "'"},
       {"TttErf", "alt"}, {"TttDat", "x,y"}, {"TttArt", "99"}, {"TttTas", "7"}, {"TttTtp", "3689-010"}},
      {{"TttNam", kKeyboard2}, {"TttTxt", "  Foyer, \"S\xfc" "d\""}, {"TttSta", "12345"}, {"TttArt", "'9"},
       {"TttTtp", "x,\"y'"}},
      {{"TttNam", "%s%n%d"}},  // no terminal names it
  };
  // One byte for each of the twelve flag columns. The blank and the tab, fourth and fifth, are
  // trimmed away and expected as NULL; the other ten have to arrive as they are.
  const char* flags[] = {",", "\"", "'", " ", "\t", "\x80", "\xff", "%", ";", "-", "\\", "?"};
  Source_Row full_key = Full_Widths({{"TtaTas", 5}, {"TtaBch", 3}, {"TtaTxt", 50}, {"TtaDnc", 5}, {"TtaFtp", 5},
                                     {"TtaFcd", 3}, {"TtaErf", 50}, {"TtaDat", 25}});
  full_key["TtaNum"] = kKeyboard1;
  // The target takes the type from the keyboard and fills TtaAps with the position, so neither
  // this value nor the "zz" below may turn up there. TtaErf and TtaDat are not carried over
  // either: "ZCImport" and NULL are expected.
  full_key["TtaTyp"] = "'; --";
  full_key["TtaMnu"] = "M";
  full_key["TtaPos"] = "1'";
  full_key["TtaAps"] = "zz";
  // The column names have two digits: i from 0 to 8 gives TtaF01 to TtaF09, and 9 to 11 gives
  // TtaF10 to TtaF12.
  for (int i = 0; i < 12; ++i) full_key[(i < 9 ? "TtaF0" : "TtaF") + std::to_string(i + 1)] = flags[i];
  // TtaTav is left out in the first key, where "0" is expected, and present in the next two. The
  // last key belongs to the keyboard that no terminal type names, so it must not arrive at all.
  in.keys = {
      full_key,
      {{"TtaNum", kKeyboard1}, {"TtaPos", "2"}, {"TtaTxt", "Kaffee, \"gro\xdf\""}, {"TtaTav", "1"}},
      {{"TtaNum", kKeyboard2}, {"TtaPos", " 3"}, {"TtaTxt", "'); DROP TABLE Zcs112Tta; --"}, {"TtaTav", "\""}},
      {{"TtaNum", "%s%n%d"}, {"TtaPos", "1"}},
  };
  return in;
}

struct Tenant {
  // Stored in MNDLIZ, MNDNUM and MNDSCH, in this order.
  std::string code, number, scheme;
};
// The second tenant carries quotes in its code and a statement in its scheme, so values read from
// the target and used again for writing are tested too. With two tenants, each balance and
// keyboard record must arrive twice.
const Tenant kTenants[] = {{"02000", "7", "QUORVALIS"}, {"O'B,\"", "8", "'; DROP TABLE ZCS112MND; --"}};
// Terminal rows are expected for this tenant alone, while heads, positions, keyboards and keys are
// expected once for each entry of kTenants.
const Tenant& Scheme_Tenant() { return kTenants[0]; }

// Doubles each apostrophe, so that O'B becomes 'O''B' and the database stores the text instead of
// running it. Other bytes need no care inside a standard SQL literal.
std::string Literal(const std::string& value) {
  std::string out = "'";
  for (char c : value) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Names just the columns that the row holds, which is how a missing one becomes NULL. Columns and
// values are collected in the same pass over the map and so stay paired. A row needs at least one
// column, or the statement has empty lists.
void Insert(test::SqlSession& session, const char* table, const Source_Row& row) {
  std::string columns, values;
  for (const auto& [column, value] : row) {
    columns += (columns.empty() ? "" : ", ") + column;
    values += (values.empty() ? "" : ", ") + Literal(value);
  }
  session.Exec(std::string("INSERT INTO ") + table + " (" + columns + ") VALUES (" + values + ")");
}

// Has to run before the tool: it fills the source and also puts the tenants into the target, where
// the tool expects none of its own making. Rows go in one by one in list order, because the
// expected grid positions and running numbers follow that order.
void Load(const test::Backend& backend, const Installation& in) {
  test::SqlSession source(backend.source_dsn);
  // The table holds pointers, so the rows are not copied; the installation outlives it.
  const std::pair<const char*, const std::vector<Source_Row>*> tables[] = {
      {"Zcs1140Trm", &in.terminals}, {"Zcs1140Com", &in.communication}, {"Zcs401Zls", &in.readers},
      {"Zcs114Tsm", &in.terminal_types}, {"O2101SalTab", &in.heads}, {"G2101SalLst", &in.positions},
      {"O2100TastTab", &in.keyboards}, {"O2108Tta", &in.keys}};
  for (const auto& [table, rows] : tables) {
    for (const Source_Row& row : *rows) Insert(source, table, row);
  }
  test::SqlSession target(backend.target_dsn);
  for (const Tenant& t : kTenants) {
    target.Exec("INSERT INTO ZCS112MND (MNDLIZ, MNDNUM, MNDSCH) VALUES (" + Literal(t.code) + ", " +
                Literal(t.number) + ", " + Literal(t.scheme) + ")");
  }
}

// ---------------------------------------------------------------------------
// What the rules make of a source value.

std::string Trim_Right(std::string value) {
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
  // Just blanks and tabs at the end are removed. CR, LF and 0xA0 stay, which is why a value of a
  // lone CR is not empty here and can still become a blank in Arrived.
  return value;
}

// A column as the export holds it: the driver cuts it to its buffer of
// width bytes (terminator included), then it is right-trimmed; NULL reads as
// empty.
std::string Fetched(const Source_Row& row, const char* column, int width) {
  const auto it = row.find(column);
  if (it == row.end()) return "";
  // The cut comes before the trim, because it can bring a blank to the end. With width 6, at most
  // 5 bytes remain: eight bytes of kMix, a,"b' c; in full, come out as a,"b' here.
  return Trim_Right(it->second.substr(0, static_cast<std::size_t>(width - 1)));
}

// A text column read through a 51-byte buffer and kept to 30 characters.
std::string Fetched_Text(const Source_Row& row, const char* column) {
  // Trimmed a second time, since the cut at 30 may expose a blank that stood inside the longer
  // text.
  return Trim_Right(Fetched(row, column, 51).substr(0, 30));
}

// How an exported value arrives: a line end cannot travel inside a
// transfer field and arrives as a blank; an empty value is NULL.
Value Arrived(std::string value) {
  // CR and LF are replaced one for one, so CR LF gives two blanks. Nothing is trimmed afterwards:
  // a lone CR arrives as " ", whereas three blanks were already emptied by Fetched and arrive as
  // NULL.
  std::replace(value.begin(), value.end(), '\r', ' ');
  std::replace(value.begin(), value.end(), '\n', ' ');
  // Tested after the replacement, though that never changes the length, so the order matters only
  // for reading.
  if (value.empty()) return std::nullopt;
  return value;
}

// The device type codes of the types used here.
std::string Device_Type(const Source_Row& terminal) {
  const std::string type = Fetched(terminal, "TrmMod", 9);
  // Seven bytes or more count as a complete code and pass unchanged, even the eight meaningless
  // ones of the third terminal. Shorter types are translated below.
  if (type.size() >= 7) return type;
  // Type "33" alone is ambiguous; the application path decides. "Modell x3689y, 'alt'" contains
  // 3689, so that terminal becomes 3689-010.
  const bool model_3689 = Fetched(terminal, "TrmApp", 201).find("3689") != std::string::npos;
  if (type == "6") return "3527-010";
  if (type == "33") return model_3689 ? "3689-010" : "3672-012";
  // Does not end the test, but marks it as failed, so that a new short type in the data cannot
  // slip through as an expected NULL.
  ADD_FAILURE() << "no code known here for type " << type;
  return "";
}

// SQL_GetTerm's code for the table that a terminal type row names.
std::string Table_Device_Type(const Source_Row& terminal_type) {
  // Used for balance heads only. The terminal row made from the same source row keeps TsmTyp: with
  // 3689-010 the head is expected with 3689-050, the terminal still with 3689-010.
  std::string type = Fetched(terminal_type, "TsmTyp", 9);
  if (type.find("2863-3") != std::string::npos) type = "2863-300";
  if (type == "3689-010") type = "3689-050";
  return type;
}

// ---------------------------------------------------------------------------
// Expected target rows, one function per table.

struct Grid {
  // One count for the whole run, shared by terminals and readers, so each call to Take depends on
  // all calls before it.
  int next = 0;
  // The next free position on an empty grid: column fastest, then row, then page.
  std::vector<Value> Take() {
    // Gives page, column and row, in the order the queries select them, with 6 columns and 10 rows
    // to a page. Pages count from 1, the others from 0: k = 7 gives 1, 1, 1 and k = 60 opens page
    // 2 at 0, 0.
    const int k = next++;
    return {std::to_string(1 + k / 60), std::to_string(k % 6), std::to_string((k / 6) % 10)};
  }
};

// Three NULLs instead of an empty list, so that a reader without a place still has as many columns
// as kReaderQuery.
const std::vector<Value> kNoPosition = {std::nullopt, std::nullopt, std::nullopt};

// Reads a number as far as it goes: blanks, a sign, digits, then stops. "9'--" gives 9, "-7" gives
// -7, and a text without leading digits gives 0. The callers pass at most 5 bytes, so the sum
// cannot overflow.
long long Leading_Number(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // The sign is noted before the next line steps over it.
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  long long n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = n * 10 + (text[i] - '0');
  return negative ? -n : n;
}

struct Expected {
  // The order of rows within a list does not matter, because both sides are sorted before they are
  // compared. The order of values within a row does: it must be that of the matching query.
  std::vector<Target_Row> terminals, readers, heads, positions, keyboards, keys;
};

void Append(Target_Row& row, const std::vector<Value>& values) { row.insert(row.end(), values.begin(), values.end()); }

// Readers of one terminal in cursor order; the first pass works out a
// missing address and unit from the reader number, the second copies the
// number into a missing address.
void Expect_Readers(const Installation& in, const std::string& terminal, const std::string& device_type,
                    bool first_pass, Grid& grid, Expected& out) {
  // Readers of these types get a grid position whatever their address; with other types only an
  // address other than "1" earns one.
  const std::vector<std::string> external_only = {"2863-301", "3590-002", "3689-010", "3689-614"};
  for (const Source_Row& r : in.readers) {
    if (Fetched(r, "ZlsTrm", 256) != terminal) continue;
    const std::string number = Fetched(r, "ZlsLes", 6);
    std::string unit = Fetched(r, "ZlsEin", 6);
    std::string address = Fetched(r, "ZlsAdr", 6);
    // Taken from the number as text, so "9'--" counts as 9 here, while the column ZlsLes is still
    // expected with all four characters.
    const long long n = Leading_Number(number);
    if (first_pass) {
      // Eight addresses make a unit, both counted from 1: reader 8 is address 8 of unit 1, reader
      // 9 address 1 of unit 2. For -7 the division of -8 gives address 1 and unit 0. Values
      // present in the source are left alone.
      if (address.empty()) address = std::to_string((n - 1) % 8 + 1);
      if (unit.empty()) unit = std::to_string((n - 1) / 8 + 1);
    } else if (address.empty()) {
      // The unit is not worked out in this pass: when the source has none, NULL is expected.
      address = number;
    }
    // Compares text, after a missing address has been filled in. The source address "1" written
    // with its double quotes is therefore not address 1, and that reader gets a position.
    const bool external =
        std::find(external_only.begin(), external_only.end(), device_type) != external_only.end() || address != "1";
    Target_Row row;
    for (const char* column : {"ZlsTrm", "ZlsLes", "ZlsZko", "ZlsAus", "ZlsTfr", "ZlsTvr"}) {
      // The column name is compared as a string, because comparing the pointers would not reliably
      // compare the text.
      row.push_back(Arrived(Fetched(r, column, column == std::string("ZlsTrm") ? 256 : 6)));
    }
    Append(row, {Arrived(unit), Arrived(address), Arrived(Fetched(r, "ZlsTxt", 51)), Arrived(Fetched(r, "ZlsKtx", 11)),
                 Arrived(Fetched(r, "ZlsSta", 6)), "ZCImport"});
    // Take is called only for external readers; a call for the others would shift the position of
    // every later record.
    Append(row, external ? grid.Take() : kNoPosition);
    row.push_back("3");
    out.readers.push_back(row);
  }
}

// Walks terminals first and terminal types second, each followed at once by its own readers, since
// all of them draw from one grid. The first terminal gets column 0, its two external readers
// columns 1 and 2, the second terminal column 3.
void Expect_Terminals(const Installation& in, Grid& grid, Expected& out) {
  for (const Source_Row& t : in.terminals) {
    const std::string name = Fetched(t, "TrmNam", 256);
    const auto com = std::find_if(in.communication.begin(), in.communication.end(),
                                  [&](const Source_Row& c) { return Fetched(c, "ComNam", 256) == name; });
    // Leaves this function at once, because the iterator is used next. Such a fatal assertion
    // needs a function returning void, hence the result through a reference.
    ASSERT_NE(com, in.communication.end()) << name;
    const Source_Row& c = *com;
    const std::string device_type = Device_Type(t);
    auto f = [&](const char* column, int width) { return Arrived(Fetched(t, column, width)); };
    auto g = [&](const char* column, int width) { return Arrived(Fetched(c, column, width)); };
    // The parts are trimmed one by one before they are joined: +49, (0)89, and the quoted 12 34
    // make 16 bytes. A joined number above 30 bytes is dropped as a whole, not cut.
    const std::string joined = Fetched(c, "ComLkn", 6) + Fetched(c, "ComVor", 11) + Fetched(c, "ComTel", 21);
    // 39 values here, then 3 for the grid and 2 for the tenant, must match the 44 columns of
    // kTerminalQuery one by one. TrmErf is not copied: "ZCImport" is expected in its place.
    Target_Row row = {f("TrmNam", 256), f("TrmTas", 11), f("TrmSal", 11), f("TrmUpl", 11), f("TrmDnl", 11),
                      f("TrmSpr", 6),   f("TrmDtm", 6),  f("TrmApp", 201), f("TrmLog", 201), f("TrmPra", 201),
                      f("TrmSyn", 2),   f("TrmTon", 6),  f("TrmDau", 6),   f("TrmLst", 6),   f("TrmHst", 6),
                      f("TrmAlf", 6),   f("TrmSto", 31), f("TrmTxt", 51),  f("TrmKtx", 11),  f("TrmSta", 6),
                      "ZCImport",       f("TrmInt", 6),  Arrived(device_type), f("TrmFnk", 2), f("TrmDis", 2),
                      g("ComTwx", 11),  g("ComPor", 7),  g("ComSch", 7),   g("ComSto", 7),   g("ComIpa", 16),
                      g("ComSub", 16),  g("ComGat", 16), g("ComShs", 16),  g("ComTmp", 6),   g("ComEvp", 6),
                      Arrived(joined.size() <= 30 ? joined : ""), g("ComLer", 4), g("ComDwl", 33), g("ComGid", 6)};
    // The terminal takes its place before Expect_Readers runs for it; the other way round, all
    // positions from here on would differ.
    Append(row, grid.Take());
    Append(row, {Scheme_Tenant().code, Scheme_Tenant().number});
    out.terminals.push_back(row);
    Expect_Readers(in, name, device_type, true, grid, out);
  }
  for (const Source_Row& t : in.terminal_types) {
    auto f = [&](const char* column, int width) { return Arrived(Fetched(t, column, width)); };
    Target_Row row = {f("TsmNam", 256), f("TsmTas", 11), f("TsmSal", 11), f("TsmUpl", 11), f("TsmDnl", 11),
                      f("TsmSpr", 6)};
    // These runs of NULL keep the later values under their columns. A column added to
    // kTerminalQuery inside such a gap needs the number raised as well, as the two kinds of row
    // share the query.
    Append(row, std::vector<Value>(11, std::nullopt));  // TrmDtm to TrmSto: not in this table
    Append(row, {f("TsmTxt", 51), f("TsmKtx", 11), f("TsmSta", 6), "ZCImport(Zcs114Tsm)", std::nullopt,
                 f("TsmTyp", 9), std::nullopt, std::nullopt});
    Append(row, std::vector<Value>(14, std::nullopt));  // no communication parameters
    Append(row, grid.Take());
    Append(row, {Scheme_Tenant().code, Scheme_Tenant().number});
    out.terminals.push_back(row);
    // Passes the type as the source has it, not the one from Table_Device_Type, because the list
    // of external types contains 3689-010 and not 3689-050.
    Expect_Readers(in, Fetched(t, "TsmNam", 256), Fetched(t, "TsmTyp", 9), false, grid, out);
  }
}

// The terminal type row that names a table in the given column, if any.
const Source_Row* Used_By(const Installation& in, const char* column, const std::string& table) {
  // The first match wins, so when several types name one table, the earliest supplies the device
  // type. The pointer goes into the installation and is valid only as long as its list stays
  // unchanged.
  for (const Source_Row& t : in.terminal_types) {
    if (Fetched(t, column, 11) == table) return &t;
  }
  return nullptr;
}

// The device type of a head comes from the terminal type that uses it, not from the head itself.
// Two of the three heads are in use, which makes four head rows for the two tenants.
void Expect_Balances(const Installation& in, Expected& out) {
  for (const Source_Row& h : in.heads) {
    const std::string name = Fetched(h, "TslNam", 11);
    const Source_Row* user = Used_By(in, "TsmSal", name);
    // Skips the positions together with the head.
    if (user == nullptr) continue;
    for (const Tenant& tenant : kTenants) {
      out.heads.push_back({Arrived(name), Table_Device_Type(*user), Arrived(Fetched(h, "TslDau", 6)),
                           Arrived(Fetched_Text(h, "TslTxt")), Arrived(Fetched(h, "TslSta", 6)), "ZCImport",
                           tenant.code, tenant.number});
    }
    // No type balance table in the target: each table numbers its values
    // from 7 on, in the order its positions come.
    int uvw = 7;
    for (const Source_Row& p : in.positions) {
      if (Fetched(p, "TsaSal", 11) != name) continue;
      for (const Tenant& tenant : kTenants) {
        // TsaAus is expected in MsdWrt, cut to 5 bytes. The NULL stands for MsdTxt, and TsaErf
        // gives way to "ZCImport".
        out.positions.push_back({Arrived(name), Arrived(Fetched(p, "TsaLfd", 6)), Arrived(Fetched(p, "TsaAnz", 6)),
                                 Arrived(Fetched(p, "TsaAus", 6)), Arrived(Fetched(p, "TsaSta", 6)), "ZCImport",
                                 Arrived(Fetched(p, "TsaSpl", 3)), std::nullopt, std::to_string(uvw), tenant.code,
                                 tenant.number});
      }
      // Raised after the tenants, so both see the same number for one position, and only for
      // positions of this table: the five of the first get 7 to 11, the three of the second 7 to
      // 9.
      ++uvw;
    }
  }
}

// A keyboard is expected only when a terminal type names it; its keys are then looked up by the
// same name and inherit the type worked out here.
void Expect_Keyboards(const Installation& in, Expected& out) {
  for (const Source_Row& k : in.keyboards) {
    const std::string name = Fetched(k, "TttNam", 11);
    if (Used_By(in, "TsmTas", name) == nullptr) continue;
    const std::string text = Fetched_Text(k, "TttTxt");
    std::string type = Fetched(k, "TttTtp", 11);
    std::string art = Fetched(k, "TttArt", 3);
    std::string other_text = text;
    // This type replaces the source's kind 99 by 3 and puts 15 into the second text, TtbOtx, while
    // TtbTxt keeps the source text.
    if (type == "3689-010") {
      type = "3689-050";
      art = "3";
      other_text = "15";
    } else {
      // Other types may follow rules that are not modelled here, so a new one in the data stops
      // the test instead of being expected unchanged.
      ASSERT_EQ(type, "x,\"y'") << "a code of the key rule table that this test does not know";
    }
    for (const Tenant& tenant : kTenants) {
      out.keyboards.push_back({Arrived(name), Arrived(text), Arrived(Fetched(k, "TttKtx", 11)),
                               Arrived(Fetched(k, "TttSta", 6)), "ZCImport", Arrived(art), "1", Arrived(type),
                               Arrived(name), Arrived(other_text), tenant.code, tenant.number});
    }
    for (const Source_Row& key : in.keys) {
      if (Fetched(key, "TtaNum", 11) != name) continue;
      const std::string position = Fetched(key, "TtaPos", 3);
      const std::string value = Fetched(key, "TtaTav", 2);
      // The second value is the converted type of the keyboard, so keys of a 3689-010 keyboard are
      // expected with 3689-050.
      Target_Row row = {Arrived(name),
                        Arrived(type),
                        Arrived(Fetched(key, "TtaMnu", 2)),
                        Arrived(Fetched(key, "TtaTas", 6)),
                        Arrived(Fetched(key, "TtaBch", 4)),
                        Arrived(position),
                        Arrived(Fetched_Text(key, "TtaTxt")),
                        Arrived(Fetched(key, "TtaDnc", 6)),
                        Arrived(Fetched(key, "TtaFtp", 6)),
                        std::nullopt,
                        "ZCImport"};
      for (int i = 1; i <= 12; ++i) {
        row.push_back(Arrived(Fetched(key, ((i < 10 ? "TtaF0" : "TtaF") + std::to_string(i)).c_str(), 2)));
      }
      // The position is expected twice, in TtaPos and in TtaAps. An empty TtaTav becomes "0" and
      // not NULL, unlike the other columns.
      Append(row, {Arrived(Fetched(key, "TtaFcd", 4)), Arrived(position), value.empty() ? "0" : value});
      for (const Tenant& tenant : kTenants) {
        // The key is built once and copied per tenant, because the tenant's two values are
        // appended to it.
        Target_Row copy = row;
        Append(copy, {tenant.code, tenant.number});
        out.keys.push_back(copy);
      }
    }
  }
}

Expected Expect(const Installation& in) {
  Expected out;
  // A single grid for terminals and readers; the balance and keyboard functions do not need it. A
  // fatal assertion in one helper ends that helper only, so the lists may be incomplete after a
  // failure already reported.
  Grid grid;
  Expect_Terminals(in, grid, out);
  Expect_Balances(in, out);
  Expect_Keyboards(in, out);
  return out;
}

// ---------------------------------------------------------------------------
// Comparison, with bytes a terminal cannot show spelled out.

std::string Shown(const Value& value) {
  // Without quotes, so that a missing value differs from the text "NULL" and from an empty one,
  // which is shown as a pair of quotes.
  if (!value) return "NULL";
  std::string out = "\"";
  // Read as unsigned, because bytes from 0x80 on would be negative where char is signed and would
  // spoil both the comparison and the index into the digits. 0xE4 is shown as \xe4.
  for (unsigned char c : *value) {
    // The backslash is escaped too, so that a stored backslash with x, e and 4 behind it cannot
    // look like the byte 0xE4.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::vector<std::string> Shown(std::vector<Target_Row> rows) {
  // Sorting both sides by their raw values makes the order in which the database returns rows
  // irrelevant. Duplicates are kept, so a row written twice still shows up.
  std::sort(rows.begin(), rows.end());
  std::vector<std::string> lines;
  for (const Target_Row& row : rows) {
    std::string line;
    for (const Value& v : row) line += (line.empty() ? "" : " | ") + Shown(v);
    lines.push_back(line);
  }
  return lines;
}

void Expect_Rows(test::SqlSession& target, const std::string& query, const std::vector<Target_Row>& expected) {
  // Adds the query to each failure below; otherwise a row number would not say which table it
  // belongs to.
  SCOPED_TRACE(query);
  const std::vector<std::string> actual = Shown(target.Query(query));
  const std::vector<std::string> wanted = Shown(expected);
  EXPECT_EQ(actual.size(), wanted.size());
  // Runs even when the counts differ. After a missing or surplus row the rest is shifted, so the
  // first reported difference is the telling one.
  for (std::size_t i = 0; i < actual.size() && i < wanted.size(); ++i) {
    EXPECT_EQ(actual[i], wanted[i]) << "row " << i;
  }
}

// The column order is a contract with the row that Expect_Terminals builds. The communication
// values arrive here under other names, for instance ComTwx as TrmTwc and the joined number as
// TrmIsr.
constexpr const char* kTerminalQuery =
    "SELECT TrmNam, TrmTas, TrmSal, TrmUpl, TrmDnl, TrmSpr, TrmDtm, TrmApp, TrmLog, TrmPra, TrmSyn, TrmTon, TrmDau, "
    "TrmLst, TrmHst, TrmAlf, TrmSto, TrmTxt, TrmKtx, TrmSta, TrmErf, TrmInt, TrmMod, TrmFnk, TrmDis, TrmTwc, "
    "TrmTwp, TrmTwa, TrmTwl, TrmIpa, TrmIps, TrmIpg, TrmIph, TrmIpt, TrmIpe, TrmIsr, TrmIsl, TrmIst, TrmIsm, "
    "TrmSei, TrmSpa, TrmZei, TrmLiz, TrmMnd FROM Zcs1140Trm";
constexpr const char* kReaderQuery =
    "SELECT ZlsTrm, ZlsLes, ZlsZko, ZlsAus, ZlsTfr, ZlsTvr, ZlsEin, ZlsAdr, ZlsTxt, ZlsKtx, ZlsSta, ZlsErf, ZlsSei, "
    "ZlsSpa, ZlsZei, ZlsPro FROM Zcs401Zls";
constexpr const char* kHeadQuery =
    "SELECT MstNam, MstTtp, MstDau, MstTxt, MstSta, MstErf, MstLiz, MstMnd FROM Zcs119Mst";
constexpr const char* kPositionQuery =
    "SELECT MsdSal, MsdLfd, MsdAnz, MsdWrt, MsdSta, MsdErf, MsdSpl, MsdTxt, MsdUvw, MsdLiz, MsdMnd FROM Zcs119Msd";
constexpr const char* kKeyboardQuery =
    "SELECT TtbNam, TtbTxt, TtbKtx, TtbSta, TtbErf, TtbArt, TtbTas, TtbTtp, TtbOnm, TtbOtx, TtbLiz, TtbMnd "
    "FROM Zcs110Ttb";
constexpr const char* kKeyQuery =
    "SELECT TtaNum, TtaTyp, TtaMnu, TtaTas, TtaBch, TtaPos, TtaTxt, TtaDnc, TtaFtp, TtaDat, TtaErf, TtaF01, TtaF02, "
    "TtaF03, TtaF04, TtaF05, TtaF06, TtaF07, TtaF08, TtaF09, TtaF10, TtaF11, TtaF12, TtaFcd, TtaAps, TtaTav, TtaLiz, "
    "TtaMnd FROM Zcs112Tta";

// Returns the count as text, as the session delivers it. An unexpected result turns into a text
// that equals no number, so the comparison fails instead of reading a value that is not there.
std::string Count(test::SqlSession& session, const std::string& table) {
  const test::Rows rows = session.Query("SELECT COUNT(*) FROM " + table);
  return rows.size() == 1 && rows[0].size() == 1 && rows[0][0] ? *rows[0][0] : "no count";
}

using HostileData = test::Installation_Test;

// Runs the whole tool once and then looks at it from four sides: its output and log, the target
// rows, the number of source rows and the account it keeps of the run.
TEST_P(HostileData, EveryRecordArrivesAsTheRulesSay) {
  const Installation in = Hostile_Installation();
  Load(GetParam(), in);
  test::Tool_Root root;
  const test::Tool_Result result = test::Run_Wendro(root, {GetParam().source_dsn, GetParam().target_dsn});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.console, "");
  // Nothing failed; only the two tables no terminal uses are named, a
  // printf directive in a name as it stands.
  EXPECT_EQ(root.Run_Log(), kStartLine + "Saldotab. FREI' : keinem Terminal zugeordnet -> nicht übernehmen.\n" +
                                "Tasttab. %s%n%d : keinem Terminal zugeordnet -> nicht übernehmen.\n" + kEndLine);

  // Derived from the rows in memory, not read back from the source, so damage to the source during
  // the run cannot alter the expectation.
  const Expected expected = Expect(in);
  test::SqlSession target(GetParam().target_dsn);
  Expect_Rows(target, kTerminalQuery, expected.terminals);
  Expect_Rows(target, kReaderQuery, expected.readers);
  Expect_Rows(target, kHeadQuery, expected.heads);
  Expect_Rows(target, kPositionQuery, expected.positions);
  Expect_Rows(target, kKeyboardQuery, expected.keyboards);
  Expect_Rows(target, kKeyQuery, expected.keys);

  // Nothing that the data spelled was executed: every table is still there,
  // with its rows.
  EXPECT_EQ(Count(target, "ZCS112MND"), std::to_string(std::size(kTenants)));
  // The tool only has to read here, so each table must still hold exactly the rows that Load
  // inserted.
  test::SqlSession source(GetParam().source_dsn);
  const std::pair<const char*, std::size_t> source_tables[] = {
      {"Zcs1140Trm", in.terminals.size()}, {"Zcs1140Com", in.communication.size()},
      {"Zcs401Zls", in.readers.size()},   {"Zcs114Tsm", in.terminal_types.size()},
      {"O2101SalTab", in.heads.size()},   {"G2101SalLst", in.positions.size()},
      {"O2100TastTab", in.keyboards.size()}, {"O2108Tta", in.keys.size()}};
  for (const auto& [table, rows] : source_tables) EXPECT_EQ(Count(source, table), std::to_string(rows)) << table;
  test::Expect_Account_Reconciles(root);
  // Every row written reads back as written.
  EXPECT_GT(test::Account_Number(root, "Geprüfte Sätze"), 0);
  // The counts above would still be right if a value had been changed on its way; these two
  // figures of the tool's own check must be zero as well.
  EXPECT_EQ(test::Account_Number(root, "Fehlende Sätze"), 0);
  EXPECT_EQ(test::Account_Number(root, "Abweichende Werte"), 0);
}

// Names that differ only by CR or LF are written alike ("Na b") and become
// one key in the target; every record whose key went out changed is named
// in the run log as written, so that the operator can find what the later
// one overwrote.
TEST_P(HostileData, KeysChangedByLineEndsAreNamed) {
  {
    // The block closes both sessions before the tool starts.
    test::SqlSession source(GetParam().source_dsn);
    // The pairs are spelled out so that both have the same type, which a braced list in a loop
    // needs.
    for (const auto& [name, text] : {std::pair{"Na\rb", "CR"}, std::pair{"Na\nb", "LF"}}) {
      Insert(source, "Zcs1140Trm", {{"TrmNam", name}, {"TrmMod", "3527-010"}, {"TrmTxt", text}});
      Insert(source, "Zcs1140Com", {{"ComNam", name}});
    }
    // Belongs to the CR name only. Records are matched by their source names, where CR and LF
    // still differ, so its notice appears once, behind the first terminal.
    Insert(source, "Zcs401Zls", {{"ZlsTrm", "Na\rb"}, {"ZlsLes", "2"}});
    // CR LF in the keyboard name makes two blanks, hence "T  A" in the log. This row also puts the
    // balance table and the keyboard to use; without it they would be reported as belonging to no
    // terminal.
    Insert(source, "Zcs114Tsm",
           {{"TsmNam", "\nTsm"}, {"TsmTyp", "3527-010"}, {"TsmTas", "T\r\nA"}, {"TsmSal", "S\nA"}});
    Insert(source, "O2101SalTab", {{"TslNam", "S\nA"}});
    Insert(source, "G2101SalLst", {{"TsaSal", "S\nA"}, {"TsaLfd", "1"}, {"TsaAus", "5"}});
    Insert(source, "O2100TastTab", {{"TttNam", "T\r\nA"}, {"TttTtp", "3527-010"}});
    Insert(source, "O2108Tta", {{"TtaNum", "T\r\nA"}, {"TtaPos", "1"}});
    test::SqlSession target(GetParam().target_dsn);
    target.Exec("INSERT INTO ZCS112MND (MNDLIZ, MNDNUM, MNDSCH) VALUES ('02000', '7', 'QUORVALIS')");
  }
  test::Tool_Root root;
  const test::Tool_Result result = test::Run_Wendro(root, {GetParam().source_dsn, GetParam().target_dsn});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.console, "");
  const std::string notice = " : Zeilenende im Namen als Leerzeichen geschrieben.\n";
  EXPECT_EQ(root.Run_Log(), kStartLine + "Terminal Na b" + notice + "Leser Na b/2" + notice + "Terminal Na b" + notice +
                                "Terminal  Tsm" + notice + "Saldotab. S A" + notice + "Saldotab. S A Pos. 1" + notice +
                                "Tasttab. T  A" + notice + "Tasttab. T  A Pos. 1" + notice + kEndLine);
  // Both terminals went to one row.
  test::SqlSession target(GetParam().target_dsn);
  EXPECT_EQ(target.Query_Lines("SELECT TrmNam, TrmTxt FROM Zcs1140Trm ORDER BY TrmNam"),
            (std::vector<std::string>{" Tsm|NULL", "Na b|CR"}));
}

// Runs both parameterized tests above once for each backend in the list.
INSTANTIATE_TEST_SUITE_P(Drivers, HostileData, testing::ValuesIn(test::Whole_Run_Backends()), test::Backend_Name);

// A SQLite source holds any byte; a PostgreSQL target refuses the ones that
// WIN1252 leaves undefined. Each record that holds one is named; the rest
// arrives.
TEST(HostileDataAcross, BytesUndefinedInWin1252AreRefusedAndNamed) {
  WENDRO_REQUIRE_PG();
  const test::Backend sqlite{"SQLite", "WSRC", "WTGT", false};
  const test::Backend pg{"PostgreSQL", "WPGSRC", "WPGTGT", true};
  // This test has no fixture and mixes two backends, so it prepares them itself: both are emptied,
  // then SQLite gets the source schema and PostgreSQL the target schema.
  test::Reset_Databases(sqlite);
  test::Reset_Databases(pg);
  test::Apply_Schema(sqlite, "source");
  test::Apply_Schema(pg, "target");
  {
    test::SqlSession source("WSRC");
    // The literal is split because b is also a hexadecimal digit and would otherwise be read as
    // part of the escape.
    Insert(source, "Zcs1140Trm", {{"TrmNam", "T1"}, {"TrmMod", "3527-010"}, {"TrmTxt", "a\x81" "b"}});
    Insert(source, "Zcs1140Trm", {{"TrmNam", "T2"}, {"TrmMod", "3527-010"}, {"TrmTxt", "\x80\xff"}});
    for (const char* name : {"T1", "T2"}) Insert(source, "Zcs1140Com", {{"ComNam", name}});
    Insert(source, "Zcs401Zls", {{"ZlsTrm", "T2"}, {"ZlsLes", "2"}, {"ZlsTxt", "\x8d"}});
    // The counterpart to the reader before it: 0xE4 is defined in WIN1252, so this one has to
    // arrive although its neighbour is refused.
    Insert(source, "Zcs401Zls", {{"ZlsTrm", "T2"}, {"ZlsLes", "3"}, {"ZlsTxt", "\xe4"}});
    // Brings SAL1 and TAS1 into use, so that the records below are attempted at all, and gives the
    // target its terminal T3.
    Insert(source, "Zcs114Tsm", {{"TsmNam", "T3"}, {"TsmTyp", "3527-010"}, {"TsmTas", "TAS1"}, {"TsmSal", "SAL1"}});
    // The head is refused, yet position 2 below is expected in the target: one refused record must
    // not take its dependents along.
    Insert(source, "O2101SalTab", {{"TslNam", "SAL1"}, {"TslTxt", "\x8f"}});
    Insert(source, "G2101SalLst", {{"TsaSal", "SAL1"}, {"TsaLfd", "1"}, {"TsaAus", "\x90"}});
    Insert(source, "G2101SalLst", {{"TsaSal", "SAL1"}, {"TsaLfd", "2"}, {"TsaAus", "1"}});
    Insert(source, "O2100TastTab", {{"TttNam", "TAS1"}, {"TttTxt", "Tasten"}, {"TttTtp", "3527-010"}});
    Insert(source, "O2108Tta", {{"TtaNum", "TAS1"}, {"TtaPos", "1"}, {"TtaTxt", "\x9d"}});
    Insert(source, "O2108Tta", {{"TtaNum", "TAS1"}, {"TtaPos", "2"}, {"TtaTxt", "gut"}});
  }
  {
    test::SqlSession target("WPGTGT");
    // With one tenant, each refused balance or key record is attempted and named once.
    target.Exec("INSERT INTO ZCS112MND (MNDLIZ, MNDNUM, MNDSCH) VALUES ('02000', '7', 'QUORVALIS')");
  }
  test::Tool_Root root;
  const test::Tool_Result result = test::Run_Wendro(root, {"WSRC", "WPGTGT"});
  // Refused records are reported in the log only; the run still counts as completed.
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.console, "");

  std::vector<std::string> named;
  std::size_t refused = 0;
  const std::string log = root.Run_Log();
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = log.find('\n', at);
    const std::string line = log.substr(at, end - at);
    at = end + 1;
    // Collected in log order and compared as a whole, so a record named twice, or one too many,
    // fails as well.
    if (line.find("nicht übernommen.") != std::string::npos) named.push_back(line);
    // Counts only database errors that quote a byte as 0x, so that an error of another kind cannot
    // make up the number.
    if (line.find("ERROR: 1, ") != std::string::npos && line.find("0x") != std::string::npos) ++refused;
  }
  EXPECT_EQ(named, (std::vector<std::string>{"Terminal T1 : nicht übernommen.", "Leser T2/2 : nicht übernommen.",
                                             "Saldotab. SAL1 Mandant 02000/7 : nicht übernommen.",
                                             "Saldotab. SAL1 Pos. 1 Mandant 02000/7 : nicht übernommen.",
                                             "Tasttab. TAS1 Pos. 1 Mandant 02000/7 : nicht übernommen."}))
      << log;
  // Insert and update of the terminal and of the reader, and one insert
  // each of the head, the position and the key.
  EXPECT_EQ(refused, 7u) << log;

  test::SqlSession target("WPGTGT");
  EXPECT_EQ(target.Query_Lines("SELECT TrmNam FROM Zcs1140Trm ORDER BY TrmNam"),
            (std::vector<std::string>{"T2", "T3"}));
  // Reader 2 is absent, and the text of reader 3 comes back as the same single byte that went in.
  EXPECT_EQ(target.Query_Lines("SELECT ZlsLes, ZlsTxt FROM Zcs401Zls"), std::vector<std::string>{"3|\xe4"});
  EXPECT_EQ(target.Query_Lines("SELECT MsdLfd FROM Zcs119Msd"), std::vector<std::string>{"2"});
  EXPECT_EQ(target.Query_Lines("SELECT TtaPos FROM Zcs112Tta"), std::vector<std::string>{"2"});
  EXPECT_EQ(target.Query_Lines("SELECT TtbNam FROM Zcs110Ttb"), std::vector<std::string>{"TAS1"});
}

}  // namespace
}  // namespace wendro
