#include "config/settings.h"

#include <cstdlib>

namespace wendro::config {

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

bool Switch_Setting(const char* name, bool& on) {
  const std::string value = Setting(name);
  if (value.empty()) return true;
  if (value != "0" && value != "1") return false;
  on = value == "1";
  return true;
}

}  // namespace wendro::config
