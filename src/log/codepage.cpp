#include "log/codepage.h"

#include <cstdio>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

namespace wendro::log {
namespace {

// The code pages an installation may name: every one keeps ASCII as it is, so
// a converted format keeps its "%" directives.
struct Code_Page {
  const char* names[2];  // the names it goes by (the second may be missing)
  unsigned number;       // Windows code page identifier
  const char* iconv_name;
};

// Names stand in upper case because Same_Name folds only the text it is given. Each number must
// stay unique, since Entry_Of finds an entry by it.
constexpr Code_Page kCodePages[] = {
    {{"UTF-8", "UTF8"}, kUtf8CodePage, "UTF-8"},
    {{"CP1250", "WINDOWS-1250"}, 1250, "CP1250"},
    {{"CP1251", "WINDOWS-1251"}, 1251, "CP1251"},
    {{"CP1252", "WINDOWS-1252"}, 1252, "CP1252"},
    {{"CP1253", "WINDOWS-1253"}, 1253, "CP1253"},
    {{"CP1254", "WINDOWS-1254"}, 1254, "CP1254"},
    {{"CP1257", "WINDOWS-1257"}, 1257, "CP1257"},
    {{"CP437", nullptr}, 437, "CP437"},
    {{"CP850", nullptr}, 850, "CP850"},
    {{"CP852", nullptr}, 852, "CP852"},
    {{"ISO-8859-1", "LATIN1"}, 28591, "ISO-8859-1"},
    {{"ISO-8859-15", "LATIN9"}, 28605, "ISO-8859-15"},
};

// On Windows this may be a number that the table does not list; the Windows converters take the
// number itself and need no table entry.
unsigned Default_Number() {
#if defined(_WIN32)
  return GetACP();
#else
  return kUtf8CodePage;
#endif
}

// The code page is the process's: it is chosen once before the run's first
// text, and every text of the run, on every connection and in every file,
// is in it.
unsigned g_number = Default_Number();

// Compares without regard to ASCII case and without trimming blanks: "latin1" matches "LATIN1". A
// missing second name matches nothing.
bool Same_Name(std::string_view given, const char* name) {
  if (name == nullptr) return false;
  std::size_t i = 0;
  for (; name[i] != '\0'; ++i) {
    if (i >= given.size()) return false;
    char c = given[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != name[i]) return false;
  }
  // Refuses a longer name that merely begins like the entry: "CP12500" has matched all six
  // characters of "CP1250" here, but its size is 7.
  return i == given.size();
}

bool Is_Ascii(std::string_view text) {
  for (char c : text) {
    // The cast matters where char is signed: a byte such as 0xE9 would be negative there and pass
    // for ASCII.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The length of the well-formed UTF-8 sequence that begins at text[i], or 0
// when none does.
std::size_t Sequence_Length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // bounds of the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    // A continuation byte standing alone, C0, C1 and anything from F5 up cannot begin a sequence.
    return 0;
  }
  // A sequence cut off by the end of the text counts as malformed, and this test keeps the reads
  // below inside the text.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

#if defined(_WIN32)

std::wstring To_Wide(std::string_view text, unsigned from) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  // The first call only measures, the second fills a buffer of just that size. With flags 0,
  // malformed input is not a reason to fail, unlike in Convert_Exactly.
  const int wide = MultiByteToWideChar(from, 0, text.data(), size, nullptr, 0);
  if (wide <= 0) return std::wstring();
  std::wstring result(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(from, 0, text.data(), size, result.data(), wide);
  return result;
}

std::string From_Wide(const std::wstring& text, unsigned to) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  // UTF-8 takes no replacement character: it holds every character anyway.
  const char* replacement = to == kUtf8CodePage ? nullptr : "?";
  const int bytes = WideCharToMultiByte(to, 0, text.data(), size, nullptr, 0, replacement, nullptr);
  if (bytes <= 0) return std::string();
  std::string result(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(to, 0, text.data(), size, result.data(), bytes, replacement, nullptr);
  return result;
}

std::string Convert(std::string_view text, unsigned from, unsigned to) {
  return From_Wide(To_Wide(text, from), to);
}

// Needs non-empty text and a target other than UTF-8: the API fails on a length of 0, and for
// UTF-8 it refuses the pointer to the "defaulted" flag. Utf8_To_Code_Page_Exactly handles both
// cases before it calls here.
bool Convert_Exactly(std::string_view utf8, unsigned to, std::string& converted) {
  const int size = static_cast<int>(utf8.size());
  const int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (wide <= 0) return false;
  std::wstring text(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, text.data(), wide);
  // No best fit: an "ł" must not quietly become an "l" in a password.
  BOOL defaulted = FALSE;
  const int bytes =
      WideCharToMultiByte(to, WC_NO_BEST_FIT_CHARS, text.data(), wide, nullptr, 0, nullptr, &defaulted);
  // The flag is set when a character had no counterpart in the target, so a substitute never
  // counts as success.
  bool ok = bytes > 0 && !defaulted;
  if (ok) {
    converted.assign(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(to, WC_NO_BEST_FIT_CHARS, text.data(), wide, converted.data(), bytes, nullptr, &defaulted);
    ok = !defaulted;
  }
  // The wide copy may hold a password, so it is wiped before its memory is released, on success
  // and failure alike.
  SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
  return ok;
}

#else

const Code_Page* Entry_Of(unsigned number) {
  for (const Code_Page& page : kCodePages) {
    if (page.number == number) return &page;
  }
  return nullptr;
}

const char* Iconv_Name(unsigned number) {
  const Code_Page* page = Entry_Of(number);
  return page != nullptr ? page->iconv_name : "UTF-8";
}

// An input character that the other side lacks becomes one '?'; a UTF-8
// input skips its whole sequence for it.
std::string Convert(std::string_view text, unsigned from, unsigned to) {
  iconv_t cd = iconv_open(Iconv_Name(to), Iconv_Name(from));
  // Without a converter the text goes through unchanged rather than being lost.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  std::string result;
  std::vector<char> out(text.size() * 4 + 16);
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  while (in_left > 0) {
    char* dest = out.data();
    std::size_t out_left = out.size();
    const std::size_t rc = iconv(cd, &in, &in_left, &dest, &out_left);
    result.append(out.data(), static_cast<std::size_t>(dest - out.data()));
    if (rc != static_cast<std::size_t>(-1)) break;
    // A full output buffer is no bad character: what was written is already appended, and iconv
    // has moved the input pointer, so the next pass goes on from there.
    if (errno == E2BIG) continue;
    result += '?';
    std::size_t skip = 1;
    if (from == kUtf8CodePage) {
      const std::string_view rest(in, in_left);
      const std::size_t length = Sequence_Length(rest, 0);
      // "ł" is two bytes in UTF-8; for CP1252 both are skipped and one '?' stands for them.
      // Skipping one byte would leave the second to produce another '?'. A malformed byte is
      // skipped alone, so the loop always advances.
      skip = length > 0 ? length : 1;
    }
    in += skip;
    in_left -= skip;
  }
  iconv_close(cd);
  return result;
}

bool Convert_Exactly(std::string_view utf8, unsigned to, std::string& converted) {
  iconv_t cd = iconv_open(Iconv_Name(to), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Every code page here takes at most four bytes for a UTF-8 character.
  converted.assign(utf8.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  char* out = converted.data();
  std::size_t out_left = converted.size();
  const bool ok = iconv(cd, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1) && in_left == 0;
  iconv_close(cd);
  // Trims the worst-case buffer to what was written: "é" gets 12 bytes, CP1252 uses 1 and leaves
  // 11, so 1 remains. On failure the result is empty.
  converted.resize(ok ? converted.size() - out_left : 0);
  return ok;
}

#endif

}  // namespace

// An empty name means the platform's default. An unknown name returns false and leaves the current
// selection as it was.
bool Select_Code_Page(std::string_view name) {
  if (name.empty()) {
    g_number = Default_Number();
    return true;
  }
  for (const Code_Page& page : kCodePages) {
    if (Same_Name(name, page.names[0]) || Same_Name(name, page.names[1])) {
      g_number = page.number;
      return true;
    }
  }
  return false;
}

void Reset_Code_Page() { g_number = Default_Number(); }

unsigned Code_Page_Number() { return g_number; }

bool Code_Page_Is_Utf8() { return g_number == kUtf8CodePage; }

const std::string& Accepted_Code_Page_Names() {
  // Built once, on the first call, in table order; the reference stays valid for later callers.
  static const std::string names = [] {
    std::string joined;
    for (const Code_Page& page : kCodePages) {
      for (const char* name : page.names) {
        if (name == nullptr) continue;
        if (!joined.empty()) joined += ", ";
        joined += name;
      }
    }
    return joined;
  }();
  return names;
}

std::string Own_Text(std::string_view utf8) {
  if (Code_Page_Is_Utf8() || Is_Ascii(utf8)) return std::string(utf8);
  return Convert(utf8, kUtf8CodePage, g_number);
}

// Only the format is converted, not the strings among the arguments, which must already be in the
// selected code page. The result is the length without the closing zero; a capacity of 0 leaves
// the buffer untouched.
std::size_t Format_Own_Text(char* buffer, std::size_t capacity, const char* format, va_list args) {
  if (capacity == 0) return 0;
  const std::string own = Own_Text(format);
  va_list again;
  // The first vsnprintf uses up args, so a second pass over the same arguments needs its own copy.
  va_copy(again, args);
  const int written = std::vsnprintf(buffer, capacity, own.c_str(), args);
  std::size_t length = written > 0 ? static_cast<std::size_t>(written) : 0;
  // vsnprintf returns the full length even when it cuts: with capacity 8 and 10 bytes of output,
  // length is 10 and at most 7 bytes may stay beside the closing zero.
  if (length >= capacity) {
    // The whole line tells where its last whole character ends; the cut
    // buffer alone does not.
    std::string whole(length + 1, '\0');
    std::vsnprintf(whole.data(), whole.size(), own.c_str(), again);
    length = Cut_Length(std::string_view(whole.data(), length), capacity - 1);
  }
  va_end(again);
  buffer[length] = '\0';
  return length;
}

std::string Code_Page_To_Utf8(std::string_view text) {
  if (Code_Page_Is_Utf8() || Is_Ascii(text)) return std::string(text);
  return Convert(text, g_number, kUtf8CodePage);
}

bool Is_Utf8(std::string_view text) {
  for (std::size_t i = 0, step = 0; i < text.size(); i += step) {
    step = Sequence_Length(text, i);
    if (step == 0) return false;
  }
  return true;
}

bool Utf8_To_Code_Page_Exactly(std::string_view utf8, std::string& converted) {
  if (Code_Page_Is_Utf8() || Is_Ascii(utf8)) {
    if (!Is_Utf8(utf8)) return false;
    converted.assign(utf8);
    return true;
  }
  return Convert_Exactly(utf8, g_number, converted);
}

#if defined(_WIN32)
std::wstring Code_Page_To_Wide(std::string_view text) { return To_Wide(text, g_number); }
#endif

// In the table's other code pages a character is one byte, so any cut is whole. In UTF-8 it steps
// by sequences: "aé" is 3 bytes, and with a limit of 2 the "é" would end at 3, so the cut falls at
// 1.
std::size_t Cut_Length(std::string_view value, std::size_t max_bytes) {
  if (value.size() <= max_bytes) return value.size();
  if (!Code_Page_Is_Utf8()) return max_bytes;
  std::size_t cut = 0;
  while (cut < max_bytes) {
    const std::size_t length = Sequence_Length(value, cut);
    // A malformed byte counts as one character, so the loop cannot stall on it.
    const std::size_t step = length > 0 ? length : 1;
    if (cut + step > max_bytes) break;
    cut += step;
  }
  return cut;
}

}  // namespace wendro::log
