#include "config/encipher.h"

#include <string>

#include <gtest/gtest.h>

#include "config/cipher.h"
#include "support/terminal.h"
#include "support/test_env.h"

namespace wendro::config {
namespace {

constexpr const char* kKeyEnv = "WENDRO_CIPHER_KEY=Schl1ss";

test::Tool_Result Encipher_Program(const std::string& input, const char* key_env = kKeyEnv) {
  return test::Run_Program(WENDRO_ENCIPHER_EXE, {}, test::Test_Dir(), {key_env}, input);
}

std::string Decipher(const std::string& hex) {
  std::string output(hex.size() / 2 + 1, 'X');
  EXPECT_EQ(Decipher_Value(hex.c_str(), output.data(), output.size(), "Schl1ss"), 0);
  return std::string(output.c_str());
}

// Printable ASCII, separators, blanks and UTF-8 letters, cut to length bytes.
std::string Value_Of_Length(std::size_t length) {
  static const std::string pattern = "Kennw;rt 1\xC3\xBC\xC3\x9F!\"#$%&'()*+,-./:<=>?@[\\]^_`{|}~\t";
  std::string value;
  while (value.size() < length) value += pattern;
  return value.substr(length > 0 ? value.size() - length : value.size());
}

TEST(EncipherTest, EveryAcceptedLengthDeciphersBack) {
  for (std::size_t length = 1; length <= kMaxPlainLength; ++length) {
    SCOPED_TRACE("length " + std::to_string(length));
    const std::string value = Value_Of_Length(length);
    const test::Tool_Result result = Encipher_Program(value + "\n");
    ASSERT_EQ(result.exit_code, 0) << result.console;
    ASSERT_FALSE(result.console.empty());
    ASSERT_EQ(result.console.back(), '\n');
    const std::string hex = result.console.substr(0, result.console.size() - 1);
    EXPECT_EQ(hex.size(), (length + 7) / 8 * 16);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
    EXPECT_EQ(Decipher(hex), value);
  }
}

TEST(EncipherTest, LineEndsDoNotBelongToTheValue) {
  const std::string expected = Encipher_Program("geheim\n").console;
  EXPECT_EQ(expected.size(), 17u);
  EXPECT_EQ(Encipher_Program("geheim\r\n").console, expected);
  EXPECT_EQ(Encipher_Program("geheim").console, expected);
  EXPECT_EQ(Encipher_Program("geheim\nzweite Zeile\n").console, expected);
}

// A credentials value is never empty, and a value that never came is not
// one: nothing reaches the output, and the exit status tells a script.
TEST(EncipherTest, NoValueIsRefusedWithItsCause) {
  struct Case {
    const char* input;
    int exit_code;
    const char* message;
  };
  for (const Case& c : {
           Case{"\n", kEncipherBadValue, "Leerer Wert: ein Wert der Zugangsdaten ist nie leer\n"},
           Case{"\r\n", kEncipherBadValue, "Leerer Wert: ein Wert der Zugangsdaten ist nie leer\n"},
           Case{"", kEncipherNoInput, "Eingabe zu Ende, bevor ein Wert kam: es wird nichts verschlüsselt\n"},
       }) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    const test::Tool_Result result = Encipher_Program(c.input);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.console, c.message);
  }
  const test::Tool_Result folder = test::Run_Program(
      "/bin/sh", {"-c", std::string("exec '") + WENDRO_ENCIPHER_EXE + "' < ."}, test::Test_Dir(), {kKeyEnv});
  EXPECT_EQ(folder.exit_code, kEncipherNoInput);
  EXPECT_EQ(folder.console, "Standardeingabe nicht lesbar (Is a directory): es wird nichts verschlüsselt\n");
}

TEST(EncipherTest, RefusesWithoutKeyAndOverlongValues) {
  // No input: the helper ends before reading any, and the test must not write
  // into a pipe whose reader is gone.
  const test::Tool_Result no_key = Encipher_Program("", "WENDRO_CIPHER_KEY=");
  EXPECT_EQ(no_key.exit_code, kEncipherNoKey);
  EXPECT_NE(no_key.console.find("WENDRO_CIPHER_KEY"), std::string::npos) << no_key.console;

  // A value of more than 96 characters needs a 13th block; its 208 digits do
  // not fit the 200 of a credentials value.
  for (std::size_t length : {kMaxPlainLength + 1, std::size_t{100}, std::size_t{5000}}) {
    SCOPED_TRACE("length " + std::to_string(length));
    const test::Tool_Result result = Encipher_Program(std::string(length, 'x') + "\r\n");
    EXPECT_EQ(result.exit_code, kEncipherBadValue);
    EXPECT_NE(result.console.find("zu lang"), std::string::npos) << result.console;
    EXPECT_EQ(result.console.find("xxxx"), std::string::npos);
  }

  const test::Tool_Result zero = Encipher_Program(std::string("ab\0cd\n", 6));
  EXPECT_EQ(zero.exit_code, kEncipherBadValue);
}

// A key beyond ASCII is taken in the installation's code page, as the
// Windows helper takes it from its environment's characters: given as the
// terminal's UTF-8 or already as the code page's bytes, the cipher text is
// that of the code page's bytes; a key character the code page lacks is
// refused.
TEST(EncipherTest, KeyIsTakenInTheInstallationsCodePage) {
  const struct {
    const char* code_page;
    std::string key_setting;
    std::string key_bytes;  // empty: refused
  } cases[] = {
      {"CP1252", "Schl\xC3\xBCssel", "Schl\xFCssel"},
      {"CP1252", "Schl\xFCssel", "Schl\xFCssel"},
      {"CP850", "Schl\xC3\xBCssel", "Schl\x81ssel"},
      {"UTF-8", "Schl\xC3\xBCssel", "Schl\xC3\xBCssel"},
      {"CP1252", "\xC5\x81\xC3\xB3" "d\xC5\xBA", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code_page) + " " + c.key_setting);
    const test::Tool_Result result =
        test::Run_Program(WENDRO_ENCIPHER_EXE, {}, test::Test_Dir(),
                          {"WENDRO_CIPHER_KEY=" + c.key_setting, std::string("WENDRO_CODEPAGE=") + c.code_page},
                          "Geheim-123\n");
    if (c.key_bytes.empty()) {
      EXPECT_EQ(result.exit_code, kEncipherNoKey);
      EXPECT_EQ(result.console,
                "Einstellung WENDRO_CIPHER_KEY enthält ein Zeichen, das die Codepage 1252 nicht hat: es wird nichts "
                "verschlüsselt\n");
      continue;
    }
    char hex[kMaxCipherTextCapacity];
    ASSERT_EQ(Encipher_Value("Geheim-123", 10, c.key_bytes.c_str(), hex, sizeof hex), 0);
    EXPECT_EQ(result.exit_code, kEncipherOk) << result.console;
    EXPECT_EQ(result.console, std::string(hex) + "\n");
  }
}

// An operator appending to the credentials file on a full disk learns that
// the value is missing, and so does a script through the exit status.
TEST(EncipherTest, LostOutputIsReported) {
  if (!test::File_Exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system: test skipped";
  const test::Tool_Result result = test::Run_Program(
      "/bin/sh", {"-c", std::string("exec '") + WENDRO_ENCIPHER_EXE + "' >/dev/full"}, test::Test_Dir(), {kKeyEnv},
      "geheim\n");
  EXPECT_EQ(result.exit_code, kEncipherWriteFailed);
  EXPECT_EQ(result.console, "Ausgabe nicht geschrieben: der Wert fehlt\n");
}

// At a terminal the value is asked for twice and never shown; typed UTF-8
// is enciphered in the installation's code page, as the same value's bytes
// from a pipe are.
TEST(EncipherTest, TypedAtATerminalAskedTwiceUnseenInTheCodePage) {
  const std::vector<std::string> env{kKeyEnv, "WENDRO_CODEPAGE=CP1252"};
  const std::string piped = test::Run_Program(WENDRO_ENCIPHER_EXE, {}, test::Test_Dir(), env, "Passw\xF6rter\n").console;
  ASSERT_EQ(piped.size(), 33u) << piped;

  test::Terminal_Program helper;
  ASSERT_TRUE(helper.Start(WENDRO_ENCIPHER_EXE, {}, test::Test_Dir(), env));
  ASSERT_TRUE(helper.Wait_For("Wert (wird nicht angezeigt): ")) << helper.Shown();
  helper.Type("Passw\xC3\xB6rter\n");
  ASSERT_TRUE(helper.Wait_For("Wert noch einmal: ")) << helper.Shown();
  helper.Type("Passw\xC3\xB6rter\n");
  EXPECT_EQ(helper.Finish(), kEncipherOk);
  // The terminal turns a line end into CR LF.
  EXPECT_EQ(helper.Shown(), "Wert (wird nicht angezeigt): \r\nWert noch einmal: \r\n" +
                                piped.substr(0, 32) + "\r\n");
}

// A value piped at a terminal whose encoding is not the installation's code
// page: letters beyond ASCII are enciphered as they came, with a warning on
// the terminal that they are taken in the installation's code page.
TEST(EncipherTest, PipedAtATerminalOfAnotherCodePageWarns) {
  const std::string warning =
      "Warnung: Wert aus Umleitung mit Zeichen über ASCII, Konsole in Codepage 65001, Installation in Codepage 1252: "
      "verschlüsselt als Codepage 1252; an der Konsole den Wert eintippen\r\n";
  const struct {
    const char* code_page;
    std::string value;
    bool warned;
  } cases[] = {
      {"CP1252", "Gr\xFC\xDF" "e", true},
      {"CP1252", "Gruesse", false},
      {"UTF-8", "Gr\xC3\xBC\xC3\x9F" "e", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code_page) + " " + c.value);
    const std::vector<std::string> env{kKeyEnv, std::string("WENDRO_CODEPAGE=") + c.code_page};
    const std::string piped = test::Run_Program(WENDRO_ENCIPHER_EXE, {}, test::Test_Dir(), env, c.value + "\n").console;
    ASSERT_EQ(piped.size(), 17u) << piped;
    test::Terminal_Program shell;
    ASSERT_TRUE(shell.Start("/bin/sh", {"-c", "printf '%s\\n' \"$1\" | \"$0\"", WENDRO_ENCIPHER_EXE, c.value},
                            test::Test_Dir(), env));
    EXPECT_EQ(shell.Finish(), kEncipherOk);
    EXPECT_EQ(shell.Shown(), (c.warned ? warning : "") + piped.substr(0, 16) + "\r\n");
  }
}

TEST(EncipherTest, TypedEntriesThatDoNotMatchWriteNothing) {
  struct Case {
    const char* first;
    const char* second;  // nullptr: not asked again
    int exit_code;
    const char* message;
  };
  for (const Case& c : {
           Case{"geheim\n", "geheini\n", kEncipherBadValue,
                "Die beiden Eingaben sind verschieden: es wird nichts verschlüsselt\r\n"},
           Case{"\n", nullptr, kEncipherBadValue, "Leerer Wert: ein Wert der Zugangsdaten ist nie leer\r\n"},
           Case{"\x04", nullptr, kEncipherNoInput,
                "Eingabe zu Ende, bevor ein Wert kam: es wird nichts verschlüsselt\r\n"},
           // The Euro sign exists in cp1252, the Polish l with stroke does not.
           Case{"\xC5\x82\n", nullptr, kEncipherBadValue,
                "Wert enthält ein Zeichen, das die Codepage 1252 nicht hat\r\n"},
       }) {
    SCOPED_TRACE(c.first);
    test::Terminal_Program helper;
    ASSERT_TRUE(helper.Start(WENDRO_ENCIPHER_EXE, {}, test::Test_Dir(), {kKeyEnv, "WENDRO_CODEPAGE=CP1252"}));
    ASSERT_TRUE(helper.Wait_For("Wert (wird nicht angezeigt): ")) << helper.Shown();
    helper.Type(c.first);
    if (c.second != nullptr) {
      ASSERT_TRUE(helper.Wait_For("Wert noch einmal: ")) << helper.Shown();
      helper.Type(c.second);
    }
    EXPECT_EQ(helper.Finish(), c.exit_code);
    const std::string& shown = helper.Shown();
    EXPECT_EQ(shown.substr(shown.rfind("\r\n", shown.size() - 3) + 2), c.message) << shown;
    EXPECT_EQ(shown.find("geheim"), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace wendro::config
