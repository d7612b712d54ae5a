// wendro-encipher: writes a value of the credentials file. The value comes
// from standard input, never from the command line, where other users of the
// machine could see it; the key from the setting WENDRO_CIPHER_KEY.
#include <string>

#include "config/cipher.h"
#include "config/encipher.h"
#include "config/settings.h"

int main() {
  using namespace wendro::config;
  if (!Select_Code_Page_Setting(stderr)) return -1;
  std::string key = Setting(kCipherKeySetting);
  const int status = Run_Encipher(stdin, stdout, stderr, key.c_str());
  Secure_Clear(key.data(), key.size());
  return status;
}
