#include "config/settings.h"

#include <cstdlib>

#include "log/codepage.h"
#include "log/console.h"

namespace wendro::config {

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

bool Select_Code_Page_Setting(std::FILE* console) {
  const std::string name = Setting(log::kCodePageSetting);
  if (log::Select_Code_Page(name)) return true;
  log::Console_Printf(console, "Einstellung %s: Codepage %s unbekannt (bekannt: %s)\n", log::kCodePageSetting,
                      name.c_str(), log::Accepted_Code_Page_Names().c_str());
  return false;
}

bool Switch_Setting(const char* name, bool& on) {
  const std::string value = Setting(name);
  if (value.empty()) return true;
  if (value != "0" && value != "1") return false;
  on = value == "1";
  return true;
}

bool Seconds_Setting(const char* name, unsigned long& seconds) {
  const std::string value = Setting(name);
  if (value.empty()) return true;
  if (value.size() > 9) return false;
  unsigned long n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned long>(c - '0');
  }
  seconds = n;
  return true;
}

}  // namespace wendro::config
