// Placeholder until the credentials reader lands: every lookup is empty.
#include "config/credentials.h"

#include <cstring>

namespace wendro::config {
namespace {
Credential g_credential{};
}

void Read_Credential(const char*, const char*, int, const char*) { Clear_Credential(); }
const Credential& Current_Credential() { return g_credential; }
void Clear_Credential() { std::memset(&g_credential, 0, sizeof g_credential); }

}  // namespace wendro::config
