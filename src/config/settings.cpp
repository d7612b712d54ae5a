#include "config/settings.h"

#include <cstdlib>
#include <string_view>

#include "config/cipher.h"
#include "log/codepage.h"
#include "log/console.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace wendro::config {

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::string Cipher_Key(bool* fits) {
  if (fits != nullptr) *fits = true;
  std::string given;
#if defined(_WIN32)
  // The narrow environment is in the ANSI code page, which need not be the
  // installation's, and loses every character it lacks.
  std::wstring wide(256, L'\0');
  DWORD length = GetEnvironmentVariableW(L"WENDRO_CIPHER_KEY", wide.data(), static_cast<DWORD>(wide.size()));
  if (length >= wide.size()) {
    wide.assign(length, L'\0');
    length = GetEnvironmentVariableW(L"WENDRO_CIPHER_KEY", wide.data(), static_cast<DWORD>(wide.size()));
  }
  if (length == 0 || length >= wide.size()) {
    Secure_Clear(wide.data(), wide.size() * sizeof(wchar_t));
    return Setting(kCipherKeySetting);
  }
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (bytes > 0) {
    given.assign(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(length), given.data(), bytes, nullptr, nullptr);
  }
  Secure_Clear(wide.data(), wide.size() * sizeof(wchar_t));
#else
  given = Setting(kCipherKeySetting);
  if (!log::Is_Utf8(given)) return given;
#endif
  std::string key;
  if (log::Utf8_To_Code_Page_Exactly(given, key)) {
    Secure_Clear(given.data(), given.size());
    return key;
  }
  Secure_Clear(key.data(), key.size());
  if (fits != nullptr) *fits = false;
#if defined(_WIN32)
  Secure_Clear(given.data(), given.size());
  return Setting(kCipherKeySetting);
#else
  return given;
#endif
}

bool Select_Code_Page_Setting(std::FILE* console) {
  const std::string name = Setting(log::kCodePageSetting);
  if (log::Select_Code_Page(name)) return true;
  log::Console_Printf(console, "Einstellung %s: Codepage %s unbekannt (bekannt: %s)\n", log::kCodePageSetting,
                      name.c_str(), log::Accepted_Code_Page_Names().c_str());
  return false;
}

void Refuse_Setting(std::FILE* console, const char* name, const std::string& allowed) {
  // Enough to recognise a mistyped value; the rest would only push the
  // allowed values off the line.
  constexpr std::size_t kShownBytes = 40;
  const std::string value = Setting(name);
  std::string shown;
  for (char c : std::string_view(value).substr(0, log::Cut_Length(value, kShownBytes))) {
    const unsigned char byte = static_cast<unsigned char>(c);
    shown += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  if (shown.size() < value.size()) shown += "...";
  log::Console_Printf(console, "Ungültige Einstellung %s=\"%s\": %s\n", name, shown.c_str(),
                      log::Own_Text(allowed).c_str());
}

bool Switch_Setting(const char* name, bool& on) {
  const std::string value = Setting(name);
  // Returns before on is written, so the default the caller put there stands.
  if (value.empty()) return true;
  if (value != "0" && value != "1") return false;
  on = value == "1";
  return true;
}

bool Number_Setting(const char* name, unsigned long long lowest, unsigned long long highest,
                    unsigned long long& value) {
  const std::string text = Setting(name);
  if (text.empty()) return true;
  unsigned long long number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<unsigned long long>(c - '0');
    if (number > highest) return false;  // also before the digits run past the type
  }
  if (number < lowest) return false;
  value = number;
  return true;
}

std::string Allowed_Numbers(unsigned long long lowest, unsigned long long highest) {
  return "erlaubt ist eine Zahl von " + std::to_string(lowest) + " bis " + std::to_string(highest);
}

}  // namespace wendro::config
