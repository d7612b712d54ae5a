#include "config/credentials.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "config/cipher.h"
#include "config/settings.h"
#include "log/console.h"
#include "log/run_log.h"

namespace wendro::config {
namespace {

// The console line of a missing cipher key is said once per process: the
// process is one run, and every connect of it reads the file.
bool g_missing_key_reported = false;

struct File_Closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, File_Closer>;

// The path is written for Windows; elsewhere its backslashes are directory
// separators.
std::string Native_Path(const char* path) {
  std::string native(path);
#ifndef _WIN32
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
#endif
  return native;
}

// Reads one line of at most limit characters, line end included, as a
// text-mode stream on Windows gives it: a CR before the LF is dropped, so a
// file written on Windows reads the same everywhere and the limits count the
// same characters. A longer line is split at the limit; its remainder is the
// next line. line holds limit + 1 bytes. False at the end of the file.
bool Read_Line(std::FILE* file, char* line, std::size_t limit) {
  std::size_t length = 0;
  while (length < limit) {
    int c = std::getc(file);
    if (c == EOF) break;
    if (c == '\r') {
      const int next = std::getc(file);
      if (next == '\n' || next == EOF) {
        c = '\n';
      } else {
        std::ungetc(next, file);
      }
    }
    line[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  line[length] = '\0';
  return length > 0;
}

// Length of the line without its line end.
int Content_Length(const char* line) {
  const char* end = std::strchr(line, '\n');
  return static_cast<int>(end != nullptr ? end - line : std::strlen(line));
}

// Characters [start, end) of line into dest, cut to its capacity.
void Copy_Field(const char* line, int start, int end, char* dest, std::size_t capacity) {
  if (end <= start) {
    dest[0] = '\0';
    return;
  }
  Copy_Substring(line, start, end - start, dest, capacity);
}

// Leading blanks, one sign, digits up to the first other character; 0 without
// digits. Out-of-range values saturate.
int Record_Number(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  long long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// The separators of one line: the first and the second ";" (second == first
// when there is only one, both -1 when there is none).
struct Separators {
  int first;
  int second;
  int end;  // the line end
};

Separators Find_Separators(const char* line) {
  return Separators{Find_Nth(line, ';', 1), Find_Nth(line, ';', 2), Content_Length(line)};
}

// Fields of lines that are not delimited as the record describes are read so
// that a stray or damaged line does not take over lookups it was not written
// for (an empty name or a number 0 selects a record for every lookup that
// reaches it):
//  - an empty field between two adjacent separators is empty;
//  - a name or key whose closing ";" is missing runs to the line end; a key
//    without its closing ";" leaves the value empty;
//  - a first line without any ";" has no name, which no lookup matches (the
//    record can still be selected by its key or number);
//  - a second line without any ";" has no number, key or value: the record is
//    not valid and never selected;
//  - the value runs to the line end, also on a last line without one.
// A CR before the line end belongs to no field (Read_Line drops it). Fields
// are cut to their limits.
// Returns false for a record that must not be selected; name_present tells
// whether the first line has a name.
bool Parse_Record(const char* first_line, const char* second_line, bool& name_present, Credential& record) {
  const Separators head = Find_Separators(first_line);
  name_present = head.first >= 0;
  if (name_present) {
    const int name_end = head.second > head.first ? head.second : head.end;
    Copy_Field(first_line, head.first + 1, name_end, record.name, sizeof record.name);
  }

  const Separators data = Find_Separators(second_line);
  if (data.first < 0) return false;
  char number_text[kNumberTextLimit + 1];
  Copy_Field(second_line, 0, data.first, number_text, sizeof number_text);
  record.number = Record_Number(number_text);
  if (data.second > data.first) {
    Copy_Field(second_line, data.first + 1, data.second, record.key, sizeof record.key);
    Copy_Field(second_line, data.second + 1, data.end, record.value, sizeof record.value);
  } else {
    Copy_Field(second_line, data.first + 1, data.end, record.key, sizeof record.key);
  }
  return true;
}

bool Selects(const Credential& record, bool name_present, const char* name, const char* key, int number) {
  return (name_present && std::strcmp(record.name, name) == 0) || std::strcmp(record.key, key) == 0 ||
         record.number == number;
}

// Replaces the stored value of the selected record by its plain text. Without
// a cipher key every value reads as empty, and the connect goes on as with a
// missing file.
void Decipher_Selected(Credential& record, Lookup_Facts& facts) {
  std::string cipher_key = Cipher_Key();
  if (cipher_key.empty()) {
    Secure_Clear(record.value, sizeof record.value);
    facts.no_cipher_key = true;
    if (!g_missing_key_reported) {
      log::Console_Printf(stdout, "Einstellung %s fehlt: Zugangsdaten werden nicht entschlüsselt\n",
                          kCipherKeySetting);
      std::fflush(stdout);
      g_missing_key_reported = true;
    }
    return;
  }
  char text[kCredentialTextCapacity];
  std::memcpy(text, record.value, sizeof text);
  // A value that does not decipher reads as empty, as the rules take it.
  static_cast<void>(Decipher_Value(text, record.value, sizeof record.value, cipher_key.c_str()));
  Secure_Clear(text, sizeof text);
  Secure_Clear(cipher_key.data(), cipher_key.size());
}

}  // namespace

int Find_Nth(const char* text, char c, int n) {
  int found = -1;
  int count = 0;
  for (int i = 0; text[i] != '\0'; ++i) {
    if (text[i] != c) continue;
    found = i;
    if (++count == n) break;
  }
  return found;
}

void Copy_Substring(const char* text, int start, int length, char* dest, std::size_t dest_capacity) {
  if (dest_capacity == 0) return;
  dest[0] = '\0';
  if (start < 0 || length < 0) return;
  const std::size_t text_length = std::strlen(text);
  if (static_cast<std::size_t>(start) >= text_length) return;
  std::size_t count = text_length - static_cast<std::size_t>(start);
  if (length > 0 && static_cast<std::size_t>(length) < count) count = static_cast<std::size_t>(length);
  if (count > dest_capacity - 1) count = dest_capacity - 1;
  std::memcpy(dest, text + start, count);
  dest[count] = '\0';
}

Credential_Lookup::Credential_Lookup(const char* name, const char* key, int number, const char* path) {
  // Binary, as Read_Line expects: text mode on Windows would end the file at
  // a byte 0x1A.
  errno = 0;
  File file(std::fopen(Native_Path(path).c_str(), "rb"));
  if (!file) {
    facts_.open_error = errno;
    return;
  }
  facts_.file_opened = true;

  char first_line[kFirstLineLimit + 1];
  char second_line[kSecondLineLimit + 1];
  int line = 1;
  while (Read_Line(file.get(), first_line, kFirstLineLimit) && Read_Line(file.get(), second_line, kSecondLineLimit)) {
    bool name_present = false;
    if (Parse_Record(first_line, second_line, name_present, record_) &&
        Selects(record_, name_present, name != nullptr ? name : "", key != nullptr ? key : "", number)) {
      facts_.selected = true;
      facts_.first_line = line;
      facts_.key_matched = std::strcmp(record_.key, key != nullptr ? key : "") == 0;
      Decipher_Selected(record_, facts_);
      for (const char* c = record_.value; *c != '\0'; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte == 0x7F) facts_.unreadable = true;
      }
      break;
    }
    Secure_Clear(&record_, sizeof record_);
    line += 2;
  }
  Secure_Clear(first_line, sizeof first_line);
  Secure_Clear(second_line, sizeof second_line);
}

Credential_Lookup::~Credential_Lookup() { Secure_Clear(&record_, sizeof record_); }

std::string Credentials_Full_Path(const char* path) { return log::Full_Path(Native_Path(path).c_str()); }

void Reset_Credential_State() { g_missing_key_reported = false; }

}  // namespace wendro::config
