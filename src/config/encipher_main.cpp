// wendro-encipher: writes a value of the credentials file. The value comes
// from standard input, never from the command line, where other users of the
// machine could see it; the key from the setting WENDRO_CIPHER_KEY.
#include <string>

#include "config/cipher.h"
#include "config/encipher.h"
#include "config/settings.h"
#include "log/codepage.h"
#include "log/console.h"

int main() {
  using namespace wendro::config;
  if (!Select_Code_Page_Setting(stderr)) return -1;
  bool fits = true;
  std::string key = Cipher_Key(&fits);
  if (!fits) {
    // A key the tool could not take the same way on every system.
    wendro::log::Console_Printf(
        stderr, "Einstellung %s enthält ein Zeichen, das die Codepage %u nicht hat: es wird nichts verschlüsselt\n",
        kCipherKeySetting, wendro::log::Code_Page_Number());
    Secure_Clear(key.data(), key.size());
    return kEncipherNoKey;
  }
  const int status = Run_Encipher(stdin, stdout, stderr, key.c_str());
  Secure_Clear(key.data(), key.size());
  return status;
}
