#pragma once
// Settings of the tool, taken from the environment.
//
//   WENDRO_CIPHER_KEY    key of the password cipher of the credentials file
//   WENDRO_ZC_USER       login for the new system's own data source
//   WENDRO_ZC_PASSWORD   its password
//   WENDRO_CODEPAGE      the installation's code page, when not the platform's
//                        default (log/codepage.h)
//   WENDRO_VERIFY        0: no read-back check after the imports (1, the default: the check runs)
//   WENDRO_PROGRESS      0: no progress line on an interactive console (1, the default: shown)
//   WENDRO_BATCH         target rows per commit during the imports (a number from 1; 1 commits
//                        every row on its own; db/batch.h has the default)
//   WENDRO_EXIT          ERGEBNIS: exit status 0 only when the account's verdict is clean
//                        (unset: the last import's status, as always)
//   WENDRO_TIMEOUT       seconds a login or a statement may take on either connection before it
//                        fails (a number from 0; 0 waits without limit; default 600)

#include <cstdio>
#include <string>

namespace wendro::config {

inline constexpr const char* kCipherKeySetting = "WENDRO_CIPHER_KEY";
inline constexpr const char* kNewSystemUserSetting = "WENDRO_ZC_USER";
inline constexpr const char* kNewSystemPasswordSetting = "WENDRO_ZC_PASSWORD";
inline constexpr const char* kVerifySetting = "WENDRO_VERIFY";
inline constexpr const char* kProgressSetting = "WENDRO_PROGRESS";
inline constexpr const char* kBatchSetting = "WENDRO_BATCH";
inline constexpr const char* kExitSetting = "WENDRO_EXIT";
inline constexpr const char* kExitByVerdict = "ERGEBNIS";
inline constexpr const char* kTimeoutSetting = "WENDRO_TIMEOUT";
inline constexpr unsigned long kDefaultTimeoutSeconds = 600;

// The value of a setting; empty when it is not set.
std::string Setting(const char* name);

// WENDRO_CIPHER_KEY in the installation's code page, so that a key with
// letters beyond ASCII is the same bytes for the tool and the helper on
// Linux and Windows: on Windows the characters of the environment, on Linux
// the terminal's UTF-8, converted; bytes that are no UTF-8 are taken as
// already in the code page. fits is false when the key holds a character the
// code page lacks; the key is then its bytes as they came.
std::string Cipher_Key(bool* fits = nullptr);

// Makes the code page named by WENDRO_CODEPAGE the installation's one. An
// unknown name is refused with a message to console, naming the accepted
// ones; false then. Called before anything else is written.
bool Select_Code_Page_Setting(std::FILE* console);

// Refuses the value a setting was given, with a message to console that
// shows the value (control bytes as '?', a long one cut) and what the
// setting allows ("erlaubt sind 0 und 1").
void Refuse_Setting(std::FILE* console, const char* name, const std::string& allowed);

// A setting that switches something on (1) or off (0); unset or empty keeps
// the default. False for any other value, on left alone.
bool Switch_Setting(const char* name, bool& on);

// A setting that is a whole number from lowest to highest, in digits only;
// unset or empty keeps the default. False for any other value (a sign, a
// blank, a fraction, a number beyond highest), value left alone.
bool Number_Setting(const char* name, unsigned long long lowest, unsigned long long highest,
                    unsigned long long& value);
// The refusal's "erlaubt ist eine Zahl von <lowest> bis <highest>".
std::string Allowed_Numbers(unsigned long long lowest, unsigned long long highest);
inline constexpr unsigned long long kLongestTimeoutSeconds = 999999999;

}  // namespace wendro::config
