#include "config/credentials.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/encipher.h"
#include "db/connection.h"
#include "log/codepage.h"
#include "support/test_env.h"

namespace wendro::config {
namespace {

constexpr const char* kKey = "Schl1ss";

// Enciphers with kKey itself, not with the environment, so a test can still build a file after it
// has unset WENDRO_CIPHER_KEY.
std::string E(const std::string& value) {
  char hex[kMaxCipherTextCapacity];
  EXPECT_EQ(Encipher_Value(value.data(), value.size(), kKey, hex, sizeof hex), 0);
  return hex;
}

std::string With_Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A first line of exactly length characters before its line end.
std::string Padded_First_Line(const std::string& start, std::size_t length) {
  return start + std::string(length - start.size(), 'x');
}

class CredentialsTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("WENDRO_CIPHER_KEY", kKey, 1);
    // The state outlives a single lookup, so without the reset a key or message from one test
    // could decide the next.
    Reset_Credential_State();
  }
  void TearDown() override {
    unsetenv("WENDRO_CIPHER_KEY");
    Reset_Credential_State();
  }

  void Write_Credentials(const std::string& content) { test::Write_File(root_.Credentials_Path(), content); }

  // A lookup as the connect makes it, from the tool's working directory.
  std::string Lookup(const char* key) {
    test::Scoped_Cwd cwd(root_.Work());
    const Credential_Lookup lookup("", key, 0, kCredentialsPath);
    last_number_ = lookup.Record().number;
    return lookup.Record().value;
  }

  test::Tool_Root root_;
  int last_number_ = 0;  // of the record the last Lookup selected
};

// What the three lookups should return for one file; an empty string stands for no match as well
// as for a value that can't be deciphered.
struct Expected {
  std::string login;
  std::string pass;
  std::string db_system;
};

struct Case {
  const char* title;
  std::string file;
  Expected expected;
};

std::vector<Case> Cases() {
  const std::string login = "a;Benutzer;\n1;LOGIN;" + E("wendro") + "\n";
  const std::string pass = "b;Kennwort;\n2;PASS;" + E("geheim 2") + "\n";
  // The surplus fields x and y after the name must not keep the record from being found.
  const std::string db = "c;Datenbank;x;y\n3;DB_SYSTEM;" + E("POSTGRES") + "\n";
  const std::string all = db + pass + login;
  const std::string second_tail = "1;LOGIN;" + E("wendro");
  // File order decides when several records match. With login, then a record numbered 0, then pass
  // and db, LOGIN stops at its own record, while PASS and DB_SYSTEM reach the 0 first and both
  // read "alle".
  return {
      {"records in any order", all, {"wendro", "geheim 2", "POSTGRES"}},
      {"CR LF line ends", With_Crlf(all), {"wendro", "geheim 2", "POSTGRES"}},
      {"last line without line end", db + "a;Benutzer;\n1;LOGIN;" + E("wendro"), {"wendro", "", "POSTGRES"}},
      {"number 0 captures every lookup it reaches",
       login + "z;Sonst;\n0;PASS;" + E("alle") + "\n" + pass + db, {"wendro", "alle", "alle"}},
      {"number that is not a number reads 0", "z;Sonst;\nacht;DB_SYSTEM;" + E("alle") + "\n" + all, {"alle", "alle", "alle"}},
      {"empty number reads 0", "z;Sonst;\n;DB_SYSTEM;" + E("alle") + "\n" + all, {"alle", "alle", "alle"}},
      {"empty name captures every lookup", "z;;\n9;DB_SYSTEM;" + E("alle") + "\n" + all, {"alle", "alle", "alle"}},
      {"key in lower case does not match", "a;Benutzer;\n1;login;" + E("wendro") + "\n" + pass, {"", "geheim 2", ""}},
      {"last record with its first line only", pass + "z;;\n", {"", "geheim 2", ""}},
      {"first line at its limit", Padded_First_Line("a;Benutzer;", 198) + "\n" + second_tail + "\n" + pass,
       {"wendro", "geheim 2", ""}},
      {"first line at its limit with CR LF", With_Crlf(Padded_First_Line("a;Benutzer;", 198) + "\n" + second_tail + "\n" + pass),
       {"wendro", "geheim 2", ""}},
      // Split at 199 characters: the line end becomes the second line (no
      // record), the login line a first line, and "b;Kennwort;" a second line
      // whose number reads 0 and which has no value.
      {"over-long first line shifts the pairing",
       Padded_First_Line("a;Benutzer;", 199) + "\n" + second_tail + "\n" + pass, {"", "", ""}},
      // 399 characters, line end included, still pair; the value is cut to 200
      // characters and, not a whole number of blocks, reads empty.
      {"second line at its limit", "a;Benutzer;\n1;LOGIN;" + std::string(390, 'F') + "\n" + pass, {"", "geheim 2", ""}},
      {"over-long second line shifts the pairing",
       "a;Benutzer;\n1;LOGIN;" + std::string(391, 'F') + "\n" + pass, {"", "", ""}},
      {"value that is not whole blocks", "a;Benutzer;\n1;LOGIN;" + E("wendro") + "0\n" + pass, {"", "geheim 2", ""}},
      // Lines not delimited as a record is.
      {"second line without separator is no record", "z;;\nPASS\n" + all, {"wendro", "geheim 2", "POSTGRES"}},
      {"blank line shifts the pairing", "\n" + login + pass, {"", "", ""}},
      {"first line without separator has no name",
       "[Benutzer]\n1;LOGIN;" + E("wendro") + "\n[Kennwort]\n2;PASS;" + E("geheim 2") + "\n", {"wendro", "geheim 2", ""}},
      {"name without closing separator runs to the line end", "a;Benutzer\n1;LOGIN;" + E("wendro") + "\n" + pass,
       {"wendro", "geheim 2", ""}},
      {"key without closing separator has no value", "a;Benutzer;\n1;LOGIN\n" + pass, {"", "geheim 2", ""}},
  };
}

TEST_F(CredentialsTest, SelectsTheFirstMatchingRecordInFileOrder) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.title);
    Write_Credentials(c.file);
    testing::internal::CaptureStdout();
    // Nothing is reset between the cases, so a lookup without a match must clear the previous
    // result: the blank-line case expects "" right after a case that ended with POSTGRES.
    EXPECT_EQ(Lookup("LOGIN"), c.expected.login);
    EXPECT_EQ(Lookup("PASS"), c.expected.pass);
    EXPECT_EQ(Lookup("DB_SYSTEM"), c.expected.db_system);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
}

// The tool takes a key beyond ASCII as the helper does, in the
// installation's code page: a file written with the key's cp1252 bytes
// deciphers with the key set as the terminal's UTF-8.
TEST_F(CredentialsTest, KeyIsTakenInTheInstallationsCodePage) {
  ASSERT_TRUE(log::Select_Code_Page("CP1252"));
  char hex[kMaxCipherTextCapacity];
  ASSERT_EQ(Encipher_Value("wendro", 6, "Schl\xFCssel", hex, sizeof hex), 0);
  Write_Credentials("a;Benutzer;\n1;LOGIN;" + std::string(hex) + "\n");
  setenv("WENDRO_CIPHER_KEY", "Schl\xC3\xBCssel", 1);
  EXPECT_EQ(Lookup("LOGIN"), "wendro");
  log::Reset_Code_Page();
}

TEST_F(CredentialsTest, SelectsByNameKeyOrNumber) {
  Write_Credentials("a;Benutzer;\n 17;LOGIN;" + E("wendro") + "\nb;Kennwort;\n-5;PASS;" + E("geheim") + "\n");
  test::Scoped_Cwd cwd(root_.Work());
  const Credential_Lookup by_name("Kennwort", "-", 99, kCredentialsPath);
  EXPECT_EQ(std::string(by_name.Record().value), "geheim");
  EXPECT_EQ(by_name.Record().number, -5);
  EXPECT_EQ(std::string(by_name.Record().key), "PASS");
  const Credential_Lookup by_number("-", "-", 17, kCredentialsPath);
  EXPECT_EQ(std::string(by_number.Record().value), "wendro");
  EXPECT_EQ(std::string(by_number.Record().name), "Benutzer");
  const Credential_Lookup none("-", "-", 99, kCredentialsPath);
  EXPECT_EQ(std::string(none.Record().value), "");
  EXPECT_EQ(std::string(none.Record().name), "");
  EXPECT_EQ(none.Record().number, 0);
}

TEST_F(CredentialsTest, MissingFileReadsEmptyWithoutMessage) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(Lookup("LOGIN"), "");
  unsetenv("WENDRO_CIPHER_KEY");
  EXPECT_EQ(Lookup("PASS"), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(CredentialsTest, MissingKeySettingIsReportedOnceAndReadsEmpty) {
  Write_Credentials("a;Benutzer;\n1;login;" + E("wendro") + "\n");
  unsetenv("WENDRO_CIPHER_KEY");
  testing::internal::CaptureStdout();
  EXPECT_EQ(Lookup("LOGIN"), "");  // no record to decipher: nothing to say
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  Write_Credentials("c;Datenbank;\n3;DB_SYSTEM;" + E("POSTGRES") + "\nb;Kennwort;\n2;PASS;" + E("geheim") + "\n");
  setenv("WENDRO_CIPHER_KEY", "", 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Lookup("PASS"), "");
  EXPECT_EQ(Lookup("DB_SYSTEM"), "");
  EXPECT_EQ(last_number_, 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Einstellung WENDRO_CIPHER_KEY fehlt: Zugangsdaten werden nicht entschlüsselt\n");
}

// The login of a data source without one of its own comes from the file,
// against a server that checks passwords.
TEST_F(CredentialsTest, ConnectTakesTheLoginFromTheFile) {
  WENDRO_REQUIRE_PG();
  test::Reset_Tool_State();
  test::Reset_Databases(test::Backend{"PostgreSQL", "WPGSRC", "WPGTGT", true});
  Write_Credentials("a;Benutzer;\n1;LOGIN;" + E(test::Pg_User()) + "\r\nb;Kennwort;\n2;PASS;" +
                    E(test::Pg_Password()) + "\nc;System;\n3;DB_SYSTEM;" + E("POSTGRES") + "\n");
  test::Scoped_Cwd cwd(root_.Work());
  char dsn[] = "WPGNOLOGIN";
  EXPECT_EQ(db::Connect_Dsn(dsn), 0);
  EXPECT_EQ(db::Db_System(), "POSTGRES");
  static_cast<void>(db::Disconnect_Odbc());

  unsetenv("WENDRO_CIPHER_KEY");
  testing::internal::CaptureStdout();
  EXPECT_NE(db::Connect_Dsn(dsn), 0);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(console.rfind("Einstellung WENDRO_CIPHER_KEY fehlt", 0), 0u) << console;
  EXPECT_EQ(console.find(test::Pg_Password()), std::string::npos);
  EXPECT_EQ(db::Db_System(), "");
  test::Reset_Tool_State();
}

TEST(FieldTextTest, FindNthAndCopySubstring) {
  // Positions count from 0: the separators of "a;bc;d" are at 1 and 4, and -1 means there is none.
  EXPECT_EQ(Find_Nth("a;bc;d", ';', 1), 1);
  EXPECT_EQ(Find_Nth("a;bc;d", ';', 2), 4);
  EXPECT_EQ(Find_Nth("a;bc", ';', 2), 1);  // fewer than n: the last one
  EXPECT_EQ(Find_Nth("abc", ';', 1), -1);
  EXPECT_EQ(Find_Nth("", ';', 1), -1);

  // Six bytes hold five characters and the terminator, so the seven left in "bcdefgh" are cut to
  // "bcdef".
  char dest[6];
  Copy_Substring("abcdefgh", 2, 3, dest, sizeof dest);
  EXPECT_STREQ(dest, "cde");
  Copy_Substring("abc\n", 1, 0, dest, sizeof dest);  // 0: the rest
  EXPECT_STREQ(dest, "bc\n");
  Copy_Substring("abcdefgh", 1, 0, dest, sizeof dest);  // cut to the destination
  EXPECT_STREQ(dest, "bcdef");
  Copy_Substring("abc", 2, 10, dest, sizeof dest);  // not past the terminator
  EXPECT_STREQ(dest, "c");
  // A start beyond the end of the text gives an empty string.
  Copy_Substring("abc", 5, 1, dest, sizeof dest);
  EXPECT_STREQ(dest, "");
}

}  // namespace
}  // namespace wendro::config
