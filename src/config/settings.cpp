#include "config/settings.h"

#include <cstdlib>

namespace wendro::config {

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace wendro::config
