#include "config/encipher.h"

#include <cstring>

#include "config/cipher.h"
#include "config/settings.h"
#include "log/codepage.h"
#include "log/console.h"

namespace wendro::config {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// A console entry is asked for twice; the two must match.
Input_Status Read_Typed_Twice(std::FILE* in, std::FILE* err, Secret_Value& value, int& error_number,
                              bool& entries_differ) {
  entries_differ = false;
  // Lives until the function returns, so it spans both entries and ends on the early returns too.
  const Unseen_Typing unseen(in);
  log::Console_Printf(err, "Wert (wird nicht angezeigt): ");
  Input_Status status = Read_Typed_Line(in, value, error_number);
  log::Console_Printf(err, "\n");
  if (status != Input_Status::Ok) return status;
  log::Console_Printf(err, "Wert noch einmal: ");
  Secret_Value again;
  status = Read_Typed_Line(in, again, error_number);
  log::Console_Printf(err, "\n");
  if (status != Input_Status::Ok) return status;
  // The lengths are compared first, so memcmp only runs over bytes that both entries have; a
  // mismatch is reported through entries_differ, since the status stays Ok.
  entries_differ = again.length != value.length || std::memcmp(again.bytes, value.bytes, value.length) != 0;
  return Input_Status::Ok;
}

// The message for a value that is not enciphered, and the exit status.
int Refuse(std::FILE* err, Input_Status status, int error_number) {
  // The cases for input that never arrived return their own status; refused values break to the
  // shared kEncipherBadValue. Run_Encipher does not call this with Ok.
  switch (status) {
    case Input_Status::End_Of_Input:
      log::Console_Printf(err, "Eingabe zu Ende, bevor ein Wert kam: es wird nichts verschlüsselt\n");
      return kEncipherNoInput;
    case Input_Status::Read_Failed:
      log::Console_Printf(err, "Standardeingabe nicht lesbar (%s): es wird nichts verschlüsselt\n",
                          std::strerror(error_number));
      return kEncipherNoInput;
    case Input_Status::Empty:
      log::Console_Printf(err, "Leerer Wert: ein Wert der Zugangsdaten ist nie leer\n");
      break;
    case Input_Status::Too_Long:
      log::Console_Printf(err, "Wert zu lang: höchstens %u Zeichen\n", static_cast<unsigned>(kMaxPlainLength));
      break;
    case Input_Status::Zero_Byte:
      log::Console_Printf(err, "Wert enthält ein Nullbyte\n");
      break;
    case Input_Status::Not_In_Code_Page:
      log::Console_Printf(err, "Wert enthält ein Zeichen, das die Codepage %u nicht hat\n", log::Code_Page_Number());
      break;
    case Input_Status::Ok:
      break;
  }
  return kEncipherBadValue;
}

// A value from a pipe is taken as the installation's bytes. Typed into an
// echo at a console whose code page is another, its letters beyond ASCII are
// the console's bytes and encipher to another password: said, not refused,
// for a file in the installation's code page piped at such a console is
// right.
void Warn_Of_Console_Bytes(std::FILE* err, const Secret_Value& value) {
  const unsigned console = Console_Code_Page(err);
  if (console == 0 || console == log::Code_Page_Number()) return;
  bool beyond_ascii = false;
  for (std::size_t i = 0; i < value.length; ++i) beyond_ascii |= static_cast<unsigned char>(value.bytes[i]) > 127;
  if (!beyond_ascii) return;
  log::Console_Printf(err,
                      "Warnung: Wert aus Umleitung mit Zeichen über ASCII, Konsole in Codepage %u, Installation in "
                      "Codepage %u: verschlüsselt als Codepage %u; an der Konsole den Wert eintippen\n",
                      console, log::Code_Page_Number(), log::Code_Page_Number());
}

}  // namespace

int Encipher_Value(const char* value, std::size_t length, const char* key, char* hex, std::size_t hex_capacity) {
  if (hex == nullptr || hex_capacity == 0) return -1;
  hex[0] = '\0';
  const std::size_t key_length = std::strlen(key);
  // Rounds up to whole blocks: 9 bytes give (9 + 7) / 8 = 2 blocks, so hex needs 2 * 16 + 1 = 33
  // bytes.
  const std::size_t blocks = (length + kCipherBlockBytes - 1) / kCipherBlockBytes;
  if (key_length == 0 || hex_capacity < blocks * kCipherBlockDigits + 1) return -1;

  Blowfish_Context context;
  Blowfish_Init(context, reinterpret_cast<const unsigned char*>(key), key_length);
  unsigned char block[kCipherBlockBytes];
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t start = b * kCipherBlockBytes;
    const std::size_t taken = length - start < kCipherBlockBytes ? length - start : kCipherBlockBytes;
    // Without this a short last block would keep enciphered bytes of the block before it; with 9
    // bytes, the second block holds 1 byte of the value and 7 zeros.
    std::memset(block, 0, sizeof block);
    std::memcpy(block, value + start, taken);
    std::uint32_t left = Load_Half(block);
    std::uint32_t right = Load_Half(block + 4);
    Blowfish_Encrypt(context, left, right);
    Store_Half(left, block);
    Store_Half(right, block + 4);
    char* digits = hex + b * kCipherBlockDigits;
    for (std::size_t i = 0; i < kCipherBlockBytes; ++i) {
      // High half first, as Hex_Decode expects: the byte 0x2F becomes 2F.
      digits[2 * i] = kHexDigits[block[i] >> 4];
      digits[2 * i + 1] = kHexDigits[block[i] & 0x0F];
    }
  }
  hex[blocks * kCipherBlockDigits] = '\0';
  Secure_Clear(block, sizeof block);
  Secure_Clear(&context, sizeof context);
  return 0;
}

int Run_Encipher(std::FILE* in, std::FILE* out, std::FILE* err, const char* key) {
  if (key == nullptr || key[0] == '\0') {
    log::Console_Printf(err, "Einstellung %s fehlt: es wird nichts verschlüsselt\n", kCipherKeySetting);
    return kEncipherNoKey;
  }
  Secret_Value value;
  int error_number = 0;
  bool entries_differ = false;
  const Input_Status status = Is_Console_Input(in)
                                  ? Read_Typed_Twice(in, err, value, error_number, entries_differ)
                                  : Read_Value_Line(in, value, error_number);
  if (status != Input_Status::Ok) return Refuse(err, status, error_number);
  if (!Is_Console_Input(in)) Warn_Of_Console_Bytes(err, value);
  if (entries_differ) {
    log::Console_Printf(err, "Die beiden Eingaben sind verschieden: es wird nichts verschlüsselt\n");
    return kEncipherBadValue;
  }
  char hex[kMaxCipherTextCapacity];
  // Cannot fail here: the key is set and hex holds the longest value's digits.
  static_cast<void>(Encipher_Value(value.bytes, value.length, key, hex, sizeof hex));
  // A value lost on its way out (a full disk) would later read as an empty
  // login: only a line that reached its file counts.
  const bool written = std::fprintf(out, "%s\n", hex) > 0 && std::fflush(out) == 0 && std::ferror(out) == 0;
  if (written) return kEncipherOk;
  log::Console_Printf(err, "Ausgabe nicht geschrieben: der Wert fehlt\n");
  return kEncipherWriteFailed;
}

}  // namespace wendro::config
