#pragma once
// Settings of the tool, taken from the environment.
//
//   WENDRO_CIPHER_KEY    key of the password cipher of the credentials file
//   WENDRO_ZC_USER       login for the new system's own data source
//   WENDRO_ZC_PASSWORD   its password
//   WENDRO_VERIFY        0: no read-back check after the imports (1, the default: the check runs)
//   WENDRO_PROGRESS      0: no progress line on an interactive console (1, the default: shown)

#include <string>

namespace wendro::config {

inline constexpr const char* kCipherKeySetting = "WENDRO_CIPHER_KEY";
inline constexpr const char* kNewSystemUserSetting = "WENDRO_ZC_USER";
inline constexpr const char* kNewSystemPasswordSetting = "WENDRO_ZC_PASSWORD";
inline constexpr const char* kVerifySetting = "WENDRO_VERIFY";
inline constexpr const char* kProgressSetting = "WENDRO_PROGRESS";

// The value of a setting; empty when it is not set.
std::string Setting(const char* name);

// A setting that switches something on (1) or off (0); unset or empty keeps
// the default. False for any other value, on left alone.
bool Switch_Setting(const char* name, bool& on);

}  // namespace wendro::config
