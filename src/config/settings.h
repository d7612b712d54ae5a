#pragma once
// Settings of the tool, taken from the environment.
//
//   WENDRO_CIPHER_KEY    key of the password cipher of the credentials file
//   WENDRO_ZC_USER       login for the new system's own data source
//   WENDRO_ZC_PASSWORD   its password

#include <string>

namespace wendro::config {

inline constexpr const char* kCipherKeySetting = "WENDRO_CIPHER_KEY";
inline constexpr const char* kNewSystemUserSetting = "WENDRO_ZC_USER";
inline constexpr const char* kNewSystemPasswordSetting = "WENDRO_ZC_PASSWORD";

// The value of a setting; empty when it is not set.
std::string Setting(const char* name);

}  // namespace wendro::config
