// generate: writes a synthetic installation into an ODBC data source whose
// tables already exist (schemas/<server>/*.sql), for the benchmarks.
//
//   generate DSN source|target [options]
//
// source: terminals in Zcs1140Trm (with Zcs1140Com rows) and in Zcs114Tsm,
//         about a tenth of them in both; 1 to 4 readers each in Zcs401Zls;
//         balance tables (O2101SalTab, G2101SalLst) and keyboard tables
//         (O2100TastTab, O2108Tta), a share of them used by no terminal.
// target: the tenant table ZCS112MND and one type balance table (head and
//         positions in Zcs119Mst/Zcs119Msd, once per tenant) for every
//         device type the balance tables can get.
//
// Options (defaults: the "large" installation):
//   --terminals N          5000   distinct terminals
//   --balance-tables N      500   --balance-positions N   40
//   --keyboard-tables N     300   --keyboard-keys N      120
//   --tenants N               3
//   --scale F                     multiplies the five counts above
//
// Every value depends only on its row number, so the same options give the
// same rows on every database. Values are bound parameters; each table is
// written in one transaction.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Sizes {
  long terminals = 5000;
  long balance_tables = 500;
  long balance_positions = 40;
  long keyboard_tables = 300;
  long keyboard_keys = 120;
  long tenants = 3;
};

SQLHENV g_env = SQL_NULL_HENV;
SQLHDBC g_dbc = SQL_NULL_HDBC;

void Die(SQLSMALLINT type, SQLHANDLE handle, const std::string& what) {
  SQLCHAR state[8] = {0};
  SQLCHAR message[1024] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
  std::fprintf(stderr, "generate: %s: %s %ld %s\n", what.c_str(), state, static_cast<long>(native), message);
  std::exit(1);
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const std::string& what) {
  if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) Die(type, handle, what);
}

// ---------------------------------------------------------------------------
// Deterministic values.

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// A pseudo-random number for (row, salt), the same on every run.
std::uint64_t Pick(long row, std::uint64_t salt) { return Mix(Mix(static_cast<std::uint64_t>(row)) ^ salt); }
long Pick_Range(long row, std::uint64_t salt, long n) { return static_cast<long>(Pick(row, salt) % static_cast<std::uint64_t>(n)); }
bool Percent(long row, std::uint64_t salt, int percent) { return Pick_Range(row, salt, 100) < percent; }

// A text of the given length from a stem, filled with readable words; some
// carry the installation's 8-bit letters (cp1252 ä, ö, ü, ß).
std::string Text_Of(std::string_view stem, std::size_t length, long row, std::uint64_t salt) {
  static const char* const kWords[] = {"Halle", "Tor", "Nord", "Süd", "Werk", "Lager", "Büro", "Eingang",
                                       "Kantine", "Pförtner", "Straße", "Montage", "Ost", "West"};
  std::string text(stem);
  std::uint64_t r = Pick(row, salt);
  while (text.size() < length) {
    const std::string_view word = kWords[r % std::size(kWords)];
    r = Mix(r);
    text += ' ';
    for (char c : word) {
      // The source files of this program are UTF-8; the installation keeps
      // cp1252, one byte per letter.
      if (static_cast<unsigned char>(c) == 0xC3) continue;
      if (static_cast<unsigned char>(c) == 0xBC) c = static_cast<char>(0xFC);       // ü
      else if (static_cast<unsigned char>(c) == 0xB6) c = static_cast<char>(0xF6);  // ö
      else if (static_cast<unsigned char>(c) == 0x9F) c = static_cast<char>(0xDF);  // ß
      else if (static_cast<unsigned char>(c) == 0xA4) c = static_cast<char>(0xE4);  // ä
      text += c;
    }
  }
  text.resize(length);
  // A text never ends in a blank here, so that trimming does not shorten it.
  if (!text.empty() && text.back() == ' ') text.back() = 'x';
  return text;
}

// A length for a text column whose field holds max characters: mostly short,
// some at full width, a few longer than the field (cut on the way).
std::size_t Length_Of(long row, std::uint64_t salt, std::size_t typical, std::size_t max, std::size_t column) {
  const long p = Pick_Range(row, salt, 100);
  if (p < 5) return max;                                   // full width
  if (p < 7 && column > max) return std::min(column, max + 10);  // longer than the field
  return typical / 2 + static_cast<std::size_t>(Pick_Range(row, salt ^ 7, static_cast<long>(typical)));
}

std::string Number(long n) { return std::to_string(n); }

std::string Padded(const char* prefix, long n, int digits) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s%0*ld", prefix, digits, n);
  return buffer;
}

// ---------------------------------------------------------------------------
// Inserting rows.

// One prepared insert with character parameters; Add collects a row's values,
// Row executes it.
class Inserter {
 public:
  Inserter(const std::string& table, const std::vector<std::string>& columns) : table_(table) {
    std::string sql = "INSERT INTO " + table + " (";
    std::string markers;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      sql += (i ? ", " : "") + columns[i];
      markers += i ? ", ?" : "?";
    }
    sql += ") VALUES (" + markers + ")";
    Check(SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &stmt_), SQL_HANDLE_DBC, g_dbc, "allocate");
    Check(SQLPrepare(stmt_, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), SQL_HANDLE_STMT, stmt_, sql);
    values_.resize(columns.size());
    lengths_.resize(columns.size());
  }
  Inserter(const Inserter&) = delete;
  Inserter& operator=(const Inserter&) = delete;
  ~Inserter() {
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    std::printf("    %-14s %8ld rows\n", table_.c_str(), rows_);
  }

  // Values in column order; an empty text is NULL.
  Inserter& operator<<(std::string value) {
    values_[next_++] = std::move(value);
    return *this;
  }

  void Row() {
    for (std::size_t i = 0; i < values_.size(); ++i) {
      const std::string& v = values_[i];
      lengths_[i] = v.empty() ? SQL_NULL_DATA : static_cast<SQLLEN>(v.size());
      Check(SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                             v.empty() ? 1 : v.size(), 0, const_cast<char*>(v.c_str()),
                             static_cast<SQLLEN>(v.size()), &lengths_[i]),
            SQL_HANDLE_STMT, stmt_, "bind " + table_);
    }
    Check(SQLExecute(stmt_), SQL_HANDLE_STMT, stmt_, "insert into " + table_);
    next_ = 0;
    ++rows_;
  }

 private:
  std::string table_;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  std::vector<std::string> values_;
  std::vector<SQLLEN> lengths_;
  std::size_t next_ = 0;
  long rows_ = 0;
};

void Commit() { Check(SQLEndTran(SQL_HANDLE_DBC, g_dbc, SQL_COMMIT), SQL_HANDLE_DBC, g_dbc, "commit"); }

// ---------------------------------------------------------------------------
// The installation's shape.

// Type texts of Zcs1140Trm: legacy numbers and device type codes.
const char* const kTerminalTypes[] = {"6",        "7",        "30",       "33",       "10",       "1",
                                      "3",        "21",       "3527-010", "3672-001", "3689-614", "3590-002",
                                      "3672-012", "2863-301", "34",       "621"};
// Type texts of Zcs114Tsm, with the balance table type each leads to.
struct Tsm_Type {
  const char* stored;
  const char* type_table;  // "S" + the device type code after the lookup's and the Uvw rule's replacements
};
const Tsm_Type kTsmTypes[] = {
    {"3527-010", "S3527-010"}, {"6", "S3527-010"},        {"3672-001", "S3672-001"}, {"30", "S3672-001"},
    {"32", "S3672-011"},       {"3689-010", "S3689-250"}, {"3689-614", "S3689-250"}, {"2863-301", "S2863-300"},
    {"3", "S2863-300"},        {"3418-001", "S3418-010"}, {"3418-010", "S3418-010"}, {"3590-001", "S3590-001"},
    {"3645-006", "S3645-006"}, {"3672-012", "S3672-012"},
};
// Device type codes of keyboard tables: the key rule table's codes and two
// outside it.
const char* const kKeyboardTypes[] = {"3672-022", "3672-021", "3689-010", "3689-050", "3418-010", "3418-300",
                                      "3590-001", "3672-011", "3672-012", "2863-001", "3672-002", "3645-006",
                                      "3645-008", "3645-009", "2863-300", "3672-001", "2863-301", "3527-010",
                                      ""};

// Values of balance positions; the type balance tables number the first
// kTypeValues of them.
constexpr long kValues = 150;
constexpr long kTypeValues = 60;

std::string Terminal_Name(long t) {
  // Some names use the whole width of the name field (255 characters).
  std::string name = Padded("TRM", t, 6);
  if (Percent(t, 0x11, 3)) name = Text_Of(name, 255, t, 0x12);
  return name;
}
std::string Balance_Name(long b) { return Padded(Percent(b, 0x21, 5) ? "SALTAB" : "SL", b, 4); }
std::string Keyboard_Name(long k) { return Padded(Percent(k, 0x31, 5) ? "TASTTAB" : "TT", k, 3); }

struct Layout {
  long first_pass_end;     // terminals [0, first_pass_end) are in Zcs1140Trm
  long second_pass_begin;  // terminals [second_pass_begin, terminals) are in Zcs114Tsm
};

Layout Layout_Of(const Sizes& s) {
  const long both = s.terminals / 10;
  const long first = (s.terminals + both + 1) / 2;
  return {first, first - both};
}

// A balance or keyboard table is used by the terminals of Zcs114Tsm unless
// its number ends in 9: the j-th terminal names the (j mod used)-th used one.
std::string Used_Table(long j, long tables, std::string (*name)(long)) {
  const long used = tables - tables / 10;
  if (used <= 0) return "";
  const long k = j % used;
  return name(k + k / 9);  // the k-th used table
}

std::string Date_Of(long row) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "20%02ld-%02ld-%02ld %02ld:%02ld:%02ld", 10 + Pick_Range(row, 0x51, 14),
                1 + Pick_Range(row, 0x52, 12), 1 + Pick_Range(row, 0x53, 28), Pick_Range(row, 0x54, 24),
                Pick_Range(row, 0x55, 60), Pick_Range(row, 0x56, 60));
  return buffer;
}

std::string Ip_Of(long t, std::uint64_t salt) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "10.%ld.%ld.%ld", Pick_Range(t, salt, 256), Pick_Range(t, salt + 1, 256),
                Pick_Range(t, salt + 2, 256));
  return buffer;
}

void Write_Terminals(const Sizes& s) {
  const Layout layout = Layout_Of(s);
  {
    Inserter trm("Zcs1140Trm", {"TrmNam", "TrmInt", "TrmMod", "TrmTas", "TrmSal", "TrmUpl", "TrmDnl", "TrmSpr",
                                "TrmDtm", "TrmApp", "TrmLog", "TrmPra", "TrmSyn", "TrmFnk", "TrmDis", "TrmTon",
                                "TrmDau", "TrmLst", "TrmHst", "TrmAlf", "TrmSto", "TrmTxt", "TrmKtx", "TrmSta",
                                "TrmErf"});
    for (long t = 0; t < layout.first_pass_end; ++t) {
      const char* type = kTerminalTypes[Pick_Range(t, 0x101, std::size(kTerminalTypes))];
      std::string app = Text_Of("C:\\Quorvalis\\App\\" + Padded("T", t, 6), Length_Of(t, 0x102, 40, 200, 400), t, 0x103);
      if (Percent(t, 0x104, 10)) app.replace(app.size() / 2, 4, "3689");
      trm << Terminal_Name(t) << Number(1 + t % 99999) << type << Used_Table(t, s.keyboard_tables, Keyboard_Name)
          << Used_Table(t, s.balance_tables, Balance_Name) << Padded("UPL", t % 10000, 4)
          << Padded("DNL", t % 10000, 4) << (Percent(t, 0x105, 80) ? "DE" : "EN") << Number(Pick_Range(t, 0x106, 3))
          << app << Text_Of("C:\\Quorvalis\\Log", Length_Of(t, 0x107, 30, 200, 400), t, 0x108)
          << (Percent(t, 0x109, 30) ? Text_Of("C:\\Quorvalis\\Par", Length_Of(t, 0x10A, 30, 200, 400), t, 0x10B) : "")
          << Number(t % 2) << Number(Pick_Range(t, 0x10C, 2)) << Number(Pick_Range(t, 0x10D, 2))
          << Number(Pick_Range(t, 0x10E, 100)) << Number(Pick_Range(t, 0x10F, 100))
          << Number(Pick_Range(t, 0x110, 100)) << Number(Pick_Range(t, 0x111, 100))
          << Number(Pick_Range(t, 0x112, 100)) << Text_Of("Standort", Length_Of(t, 0x113, 20, 30, 60), t, 0x114)
          << Text_Of(Percent(t, 0x115, 10) ? "Terminal, " : "Terminal", Length_Of(t, 0x116, 30, 50, 100), t, 0x117)
          << Padded("K", t % 1000, 3) << "1" << "ALTSYSTEM";
      trm.Row();
    }
  }
  Commit();
  {
    Inserter com("Zcs1140Com", {"ComNam", "ComIpa", "ComGat", "ComShs", "ComEvp", "ComTmp", "ComSub", "ComTwx",
                                "ComPor", "ComSch", "ComSto", "ComLkn", "ComVor", "ComTel", "ComDwl", "ComGid",
                                "ComLer"});
    for (long t = 0; t < layout.first_pass_end; ++t) {
      // A few terminals have no communication parameters: no TRM line.
      if (Percent(t, 0x201, 2)) continue;
      // Some numbers are too long to be joined (more than 30 characters).
      const bool long_number = Percent(t, 0x202, 10);
      com << Terminal_Name(t) << Ip_Of(t, 0x203) << Ip_Of(t, 0x206) << Ip_Of(t, 0x209) << Number(Pick_Range(t, 0x20C, 99))
          << Number(Pick_Range(t, 0x20D, 999)) << "255.255.255.0" << Padded("TWX", t % 10000, 4)
          << Number(4000 + t % 1000) << Number(Pick_Range(t, 0x20E, 9)) << Number(Pick_Range(t, 0x20F, 9)) << "0049"
          << (long_number ? "0711123456" : "0711") << (long_number ? Padded("", t, 19) : Padded("", t % 1000000, 7))
          << Text_Of("dl", Length_Of(t, 0x210, 20, 32, 60), t, 0x211) << Number(t % 1000) << Number(t % 100);
      com.Row();
    }
  }
  Commit();
  {
    Inserter tsm("Zcs114Tsm", {"TsmNam", "TsmTyp", "TsmTas", "TsmSal", "TsmUpl", "TsmDnl", "TsmSpr", "TsmTxt",
                               "TsmKtx", "TsmKsw", "TsmSta", "TsmErf"});
    for (long t = layout.second_pass_begin; t < s.terminals; ++t) {
      const long j = t - layout.second_pass_begin;
      tsm << Terminal_Name(t) << kTsmTypes[Pick_Range(t, 0x301, std::size(kTsmTypes))].stored
          << Used_Table(j, s.keyboard_tables, Keyboard_Name) << Used_Table(j, s.balance_tables, Balance_Name)
          << Padded("UPL", t % 10000, 4) << Padded("DNL", t % 10000, 4) << "DE"
          << Text_Of("Terminal", Length_Of(t, 0x302, 30, 50, 100), t, 0x303) << Padded("K", t % 1000, 3)
          << Number(t % 2) << "1" << "ALTSYSTEM";
      tsm.Row();
    }
  }
  Commit();
  {
    Inserter zls("Zcs401Zls", {"ZlsTrm", "ZlsLes", "ZlsZko", "ZlsAus", "ZlsTfr", "ZlsTvr", "ZlsEin", "ZlsAdr",
                               "ZlsTxt", "ZlsKtx", "ZlsSta", "ZlsErf"});
    for (long t = 0; t < s.terminals; ++t) {
      const long readers = 1 + Pick_Range(t, 0x401, 4);
      for (long r = 1; r <= readers; ++r) {
        const long row = t * 8 + r;
        // Half of the readers leave unit and address to be worked out.
        zls << Terminal_Name(t) << Number(r) << Number(Pick_Range(row, 0x402, 3)) << Number(Pick_Range(row, 0x403, 2))
            << Number(Pick_Range(row, 0x404, 10)) << Number(Pick_Range(row, 0x405, 10))
            << (Percent(row, 0x406, 50) ? "" : "1") << (Percent(row, 0x407, 50) ? "" : Number(r))
            << Text_Of(Percent(row, 0x408, 10) ? "Leser, " : "Leser", Length_Of(row, 0x409, 25, 50, 100), row, 0x40A)
            << Padded("L", r, 2) << "1" << "ALTSYSTEM";
        zls.Row();
      }
    }
  }
  Commit();
}

void Write_Balance_Tables(const Sizes& s) {
  {
    Inserter head("O2101SalTab", {"TslNam", "TslDau", "TslTxt", "TslSta", "TslDat", "TslErf"});
    for (long b = 0; b < s.balance_tables; ++b) {
      head << Balance_Name(b) << Number(Pick_Range(b, 0x501, 366))
           << Text_Of("Saldotabelle", Length_Of(b, 0x502, 25, 30, 100), b, 0x503) << Number(b % 3) << Date_Of(b)
           << "ALTSYSTEM";
      head.Row();
    }
  }
  Commit();
  {
    Inserter pos("G2101SalLst", {"TsaSal", "TsaLfd", "TsaAnz", "TsaAus", "TsaSta", "TsaDat", "TsaErf", "TsaSpl"});
    for (long b = 0; b < s.balance_tables; ++b) {
      for (long p = 1; p <= s.balance_positions; ++p) {
        const long row = b * 1000 + p;
        pos << Balance_Name(b) << Number(p) << Number(Pick_Range(row, 0x601, 100))
            << Padded("V", Pick_Range(row, 0x602, kValues), 1) << "1" << Date_Of(row) << "ALTSYSTEM"
            << Number(Pick_Range(row, 0x603, 10));
        pos.Row();
      }
    }
  }
  Commit();
}

void Write_Keyboard_Tables(const Sizes& s) {
  {
    Inserter head("O2100TastTab",
                  {"TttNam", "TttTxt", "TttKtx", "TttSta", "TttErf", "TttDat", "TttArt", "TttTas", "TttTtp"});
    for (long k = 0; k < s.keyboard_tables; ++k) {
      head << Keyboard_Name(k) << Text_Of("Tastatur", Length_Of(k, 0x701, 25, 30, 100), k, 0x702)
           << Padded("KT", k % 1000, 3) << "1" << "ALTSYSTEM" << Date_Of(k) << Number(1 + Pick_Range(k, 0x703, 15))
           << Number(1 + Pick_Range(k, 0x704, 2)) << kKeyboardTypes[Pick_Range(k, 0x705, std::size(kKeyboardTypes))];
      head.Row();
    }
  }
  Commit();
  {
    Inserter key("O2108Tta", {"TtaNum", "TtaTyp", "TtaMnu", "TtaTas", "TtaBch", "TtaPos", "TtaTxt", "TtaDnc",
                              "TtaFtp", "TtaDat", "TtaErf", "TtaF01", "TtaF02", "TtaF03", "TtaF04", "TtaF05",
                              "TtaF06", "TtaF07", "TtaF08", "TtaF09", "TtaF10", "TtaF11", "TtaF12", "TtaFcd",
                              "TtaAps", "TtaTav"});
    for (long k = 0; k < s.keyboard_tables; ++k) {
      for (long n = 0; n < s.keyboard_keys; ++n) {
        const long row = k * 1000 + n;
        key << Keyboard_Name(k) << "ALT" << Number(n / 60) << Number(1 + n % 60) << Number(Pick_Range(row, 0x801, 999))
            << Number(1 + n % 60) << Text_Of("Taste", Length_Of(row, 0x802, 20, 30, 100), row, 0x803)
            << Number(Pick_Range(row, 0x804, 99999)) << Number(Pick_Range(row, 0x805, 99)) << Date_Of(row)
            << "ALTSYSTEM";
        for (int f = 0; f < 12; ++f) key << Number(Pick_Range(row, 0x810 + f, 2));
        key << Number(Pick_Range(row, 0x806, 999)) << "" << (Percent(row, 0x807, 30) ? "" : "1");
        key.Row();
      }
    }
  }
  Commit();
}

std::string Tenant_Code(long m) { return Padded("01", m, 3); }
std::string Tenant_Number(long m) { return Number(m + 1); }

void Write_Target(const Sizes& s) {
  {
    Inserter mnd("ZCS112MND", {"MNDLIZ", "MNDNUM", "MNDSCH"});
    for (long m = 0; m < s.tenants; ++m) {
      mnd << Tenant_Code(m) << Tenant_Number(m) << (m == 0 ? "QUORVALIS" : "ANDERE");
      mnd.Row();
    }
  }
  Commit();
  std::vector<std::string> type_tables;
  for (const Tsm_Type& t : kTsmTypes) {
    bool seen = false;
    for (const std::string& name : type_tables) seen = seen || name == t.type_table;
    if (!seen) type_tables.emplace_back(t.type_table);
  }
  {
    Inserter head("Zcs119Mst", {"MstNam", "MstTtp", "MstDau", "MstTxt", "MstSta", "MstErf", "MstLiz", "MstMnd"});
    for (const std::string& name : type_tables) {
      for (long m = 0; m < s.tenants; ++m) {
        head << name << name.substr(1) << "0" << "Typsaldotabelle " + name.substr(1) << "1" << "ZC" << Tenant_Code(m)
             << Tenant_Number(m);
        head.Row();
      }
    }
  }
  Commit();
  {
    Inserter pos("Zcs119Msd", {"MsdSal", "MsdLfd", "MsdAnz", "MsdWrt", "MsdSta", "MsdErf", "MsdSpl", "MsdTxt",
                               "MsdUvw", "MsdLiz", "MsdMnd"});
    for (const std::string& name : type_tables) {
      for (long v = 0; v < kTypeValues; ++v) {
        for (long m = 0; m < s.tenants; ++m) {
          pos << name << Number(v + 1) << "1" << Padded("V", v, 1) << "1" << "ZC" << "0" << "Wert " + Number(v)
              << Number(v + 1) << Tenant_Code(m) << Tenant_Number(m);
          pos.Row();
        }
      }
    }
  }
  Commit();
}

bool Read_Count(const char* text, long& out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0) return false;
  out = value;
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: generate DSN source|target [--terminals N] [--balance-tables N] [--balance-positions N]\n"
               "       [--keyboard-tables N] [--keyboard-keys N] [--tenants N] [--scale F]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string dsn = argv[1];
  const std::string side = argv[2];
  if (side != "source" && side != "target") return Usage();
  Sizes sizes;
  double scale = 1.0;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const char* value = argv[i + 1];
    long* target = nullptr;
    if (option == "--terminals") target = &sizes.terminals;
    else if (option == "--balance-tables") target = &sizes.balance_tables;
    else if (option == "--balance-positions") target = &sizes.balance_positions;
    else if (option == "--keyboard-tables") target = &sizes.keyboard_tables;
    else if (option == "--keyboard-keys") target = &sizes.keyboard_keys;
    else if (option == "--tenants") target = &sizes.tenants;
    if (option == "--scale") {
      char* end = nullptr;
      scale = std::strtod(value, &end);
      if (end == value || *end != '\0' || scale <= 0) return Usage();
    } else if (target == nullptr || !Read_Count(value, *target)) {
      return Usage();
    }
  }
  if ((argc - 3) % 2 != 0) return Usage();
  for (long* count : {&sizes.terminals, &sizes.balance_tables, &sizes.keyboard_tables}) {
    *count = std::lround(static_cast<double>(*count) * scale);
  }

  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_env);
  SQLSetEnvAttr(g_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), SQL_IS_INTEGER);
  SQLAllocHandle(SQL_HANDLE_DBC, g_env, &g_dbc);
  Check(SQLConnect(g_dbc, reinterpret_cast<SQLCHAR*>(const_cast<char*>(dsn.c_str())), SQL_NTS, nullptr, 0, nullptr,
                   0),
        SQL_HANDLE_DBC, g_dbc, "connect " + dsn);
  Check(SQLSetConnectAttr(g_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
        SQL_HANDLE_DBC, g_dbc, "autocommit off");

  std::printf("  %s (%s): %ld terminals, %ld balance tables x %ld positions, %ld keyboard tables x %ld keys, "
              "%ld tenants\n",
              dsn.c_str(), side.c_str(), sizes.terminals, sizes.balance_tables, sizes.balance_positions,
              sizes.keyboard_tables, sizes.keyboard_keys, sizes.tenants);
  if (side == "source") {
    Write_Terminals(sizes);
    Write_Balance_Tables(sizes);
    Write_Keyboard_Tables(sizes);
  } else {
    Write_Target(sizes);
  }
  SQLDisconnect(g_dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, g_dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, g_env);
  return 0;
}
