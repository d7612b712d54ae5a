#include "config/value_input.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "config/cipher.h"
#include "log/codepage.h"
#include "log/console.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace wendro::config {
namespace {

// A line of bytes as it came, its line end removed; one byte more than its
// capacity tells an over-long line, whose rest is read and dropped.
template <std::size_t Capacity>
struct Raw_Line {
  Raw_Line() = default;
  Raw_Line(const Raw_Line&) = delete;
  Raw_Line& operator=(const Raw_Line&) = delete;
  ~Raw_Line() { Secure_Clear(bytes, sizeof bytes); }

  // Left uninitialised: only the first length bytes hold input. The destructor wipes the whole
  // array all the same.
  char bytes[Capacity + 1];
  std::size_t length = 0;
  bool too_long = false;
};

template <std::size_t Capacity>
Input_Status Read_Raw_Line(std::FILE* in, Raw_Line<Capacity>& line, int& error_number) {
  bool line_end = false;
  for (int c = std::getc(in); c != EOF; c = std::getc(in)) {
    if (c == '\n') {
      line_end = true;
      break;
    }
    // The last byte kept goes to index Capacity, the end of the array. Later bytes are still read,
    // so that the next read starts on a new line.
    if (line.length <= Capacity) {
      line.bytes[line.length++] = static_cast<char>(c);
    } else {
      line.too_long = true;
    }
  }
  if (!line_end && std::ferror(in)) {
    // EIO stands in when errno is 0, so that a failure does not carry the number 0.
    error_number = errno != 0 ? errno : EIO;
    return Input_Status::Read_Failed;
  }
  // Bytes before the end of input count as a line even without a line end. A lone LF is Ok with
  // length 0, which Take_Value then reports as Empty.
  if (!line_end && line.length == 0) return Input_Status::End_Of_Input;
  if (line.length > 0 && line.bytes[line.length - 1] == '\r') --line.length;
  return Input_Status::Ok;
}

// Checks a line in the installation's code page and keeps it as the value.
Input_Status Take_Value(const char* bytes, std::size_t length, bool too_long, Secret_Value& value) {
  if (too_long || length > kMaxPlainLength) return Input_Status::Too_Long;
  if (length == 0) return Input_Status::Empty;
  if (std::memchr(bytes, '\0', length) != nullptr) return Input_Status::Zero_Byte;
  std::memcpy(value.bytes, bytes, length);
  value.length = length;
  return Input_Status::Ok;
}

// Typed characters (UTF-8) in the installation's code page.
Input_Status Take_Typed_Value(const char* utf8, std::size_t length, bool too_long, Secret_Value& value) {
  if (too_long) return Input_Status::Too_Long;
  if (length == 0) return Input_Status::Empty;
  std::string converted;
  // Growing the string would free its old buffer unwiped, so ample room is set aside first.
  converted.reserve(length * 4 + 4);
  const bool exact = log::Utf8_To_Code_Page_Exactly(std::string_view(utf8, length), converted);
  const Input_Status status =
      exact ? Take_Value(converted.data(), converted.size(), false, value) : Input_Status::Not_In_Code_Page;
  // Wiped after Take_Value has copied it, and also when the conversion was not exact, as part of
  // the text may be there.
  Secure_Clear(converted.data(), converted.size());
  return status;
}

// Enough UTF-8 for kMaxPlainLength characters of any 8-bit code page.
constexpr std::size_t kTypedCapacity = kMaxPlainLength * 4;

#if defined(_WIN32)

// The console without echo and without its own line editing while the
// value is typed: a line the console edits itself goes into its history,
// from which the arrow keys would bring the value back.
class Keys_Only {
 public:
  // Processed input stays on, so the system still handles Ctrl+C. Without line input, Backspace
  // and Enter arrive as characters, which Read_Keys handles itself.
  explicit Keys_Only(HANDLE console) : console_(console) {
    restore_ = GetConsoleMode(console_, &mode_) != 0 &&
               SetConsoleMode(console_, (mode_ | ENABLE_PROCESSED_INPUT) & ~(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT)) != 0;
  }
  Keys_Only(const Keys_Only&) = delete;
  Keys_Only& operator=(const Keys_Only&) = delete;
  ~Keys_Only() {
    if (restore_) SetConsoleMode(console_, mode_);
  }
  bool Active() const { return restore_; }

 private:
  HANDLE console_;
  DWORD mode_ = 0;
  bool restore_ = false;
};

struct Typed_Keys {
  Typed_Keys() = default;
  Typed_Keys(const Typed_Keys&) = delete;
  Typed_Keys& operator=(const Typed_Keys&) = delete;
  ~Typed_Keys() { Secure_Clear(keys, sizeof keys); }

  wchar_t keys[kMaxPlainLength * 2];  // room for surrogate pairs
  std::size_t count = 0;
  bool too_long = false;

  void Erase_Last() {
    if (count == 0) return;
    --count;
    // count is already lowered, so keys[count] is the unit just removed. If it is the low half of
    // a surrogate pair, its high half goes too: D83D DE00 is erased by one Backspace.
    if (count > 0 && keys[count] >= 0xDC00 && keys[count] <= 0xDFFF && keys[count - 1] >= 0xD800 &&
        keys[count - 1] <= 0xDBFF) {
      --count;
    }
  }
};

constexpr wchar_t kCtrlZ = 0x1A;

// Ok means only that Enter was pressed; the caller must still check typed for no keys or too many.
Input_Status Read_Keys(HANDLE console, Typed_Keys& typed, int& error_number) {
  for (;;) {
    wchar_t key = 0;
    DWORD read = 0;
    if (!ReadConsoleW(console, &key, 1, &read, nullptr)) {
      error_number = EIO;
      return Input_Status::Read_Failed;
    }
    if (read == 0) continue;
    if (key == L'\r' || key == L'\n') return Input_Status::Ok;
    // Ctrl+Z on an empty line ends the input, as it does for a program
    // reading the console in text mode.
    if (key == kCtrlZ && typed.count == 0 && !typed.too_long) return Input_Status::End_Of_Input;
    if (key == L'\b') {
      typed.Erase_Last();
    } else if (typed.count < sizeof typed.keys / sizeof typed.keys[0]) {
      typed.keys[typed.count++] = key;
    } else {
      // Stays set even if Backspace follows: a key was dropped, so the kept keys may no longer be
      // what was typed.
      typed.too_long = true;
    }
  }
}

#else

// The terminal without echo while the value is typed; its own line editing
// stays.
class Echo_Off {
 public:
  // restore_ becomes true only once echo is really off, so the destructor never writes back
  // settings that were not read. TCSANOW discards no input, so keys typed ahead are kept.
  explicit Echo_Off(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    restore_ = tcsetattr(fd_, TCSANOW, &quiet) == 0;
  }
  Echo_Off(const Echo_Off&) = delete;
  Echo_Off& operator=(const Echo_Off&) = delete;
  ~Echo_Off() {
    if (restore_) tcsetattr(fd_, TCSANOW, &saved_);
  }
  bool Active() const { return restore_; }

 private:
  int fd_;
  termios saved_{};
  bool restore_ = false;
};

#endif

}  // namespace

#if defined(_WIN32)
struct Unseen_Typing::Quiet {
  explicit Quiet(HANDLE console) : mode(console) {}
  Keys_Only mode;
};

// Input that is no console leaves quiet_ null, and nothing is changed or restored.
Unseen_Typing::Unseen_Typing(std::FILE* in) {
  HANDLE console = static_cast<HANDLE>(log::Console_Of(in));
  if (console != nullptr) quiet_ = std::make_unique<Quiet>(console);
}
#else
struct Unseen_Typing::Quiet {
  explicit Quiet(int fd) : mode(fd) {}
  Echo_Off mode;
};

Unseen_Typing::Unseen_Typing(std::FILE* in) : quiet_(std::make_unique<Quiet>(fileno(in))) {}
#endif

// Defined here because unique_ptr needs the complete type Quiet to delete it; deleting it restores
// the console mode.
Unseen_Typing::~Unseen_Typing() = default;

Secret_Value::~Secret_Value() { Secure_Clear(bytes, sizeof bytes); }

Input_Status Read_Value_Line(std::FILE* in, Secret_Value& value, int& error_number) {
  // Room for 97 bytes and one more: 96 characters with a CR fit and become 96, while 97 with a CR
  // become 97, which Take_Value refuses.
  Raw_Line<kMaxPlainLength + 1> line;  // a CR before the LF
  const Input_Status status = Read_Raw_Line(in, line, error_number);
  if (status != Input_Status::Ok) return status;
  return Take_Value(line.bytes, line.length, line.too_long, value);
}

#if defined(_WIN32)

bool Is_Console_Input(std::FILE* in) { return log::Console_Of(in) != nullptr; }

unsigned Console_Code_Page(std::FILE* err) { return log::Console_Of(err) != nullptr ? GetConsoleCP() : 0; }

Input_Status Read_Typed_Line(std::FILE* in, Secret_Value& value, int& error_number) {
  HANDLE console = static_cast<HANDLE>(log::Console_Of(in));
  if (console == nullptr) return Read_Value_Line(in, value, error_number);
  // Inside an Unseen_Typing this saves the mode that is already quiet and puts that back, so echo
  // returns only when the outer object goes.
  Keys_Only keys_only(console);
  if (!keys_only.Active()) {
    error_number = EIO;
    return Input_Status::Read_Failed;
  }
  Typed_Keys typed;
  const Input_Status status = Read_Keys(console, typed, error_number);
  if (status != Input_Status::Ok) return status;
  if (typed.too_long) return Input_Status::Too_Long;
  // Must come before the conversion, which fails for a length of 0 and would be reported as
  // Not_In_Code_Page.
  if (typed.count == 0) return Input_Status::Empty;
  Raw_Line<kTypedCapacity * 2> utf8;
  // A surrogate without its partner makes the call return 0 instead of being replaced by another
  // character. At most 192 units of up to 3 bytes each, 576 bytes, fit the buffer.
  const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, typed.keys, static_cast<int>(typed.count),
                                        utf8.bytes, static_cast<int>(sizeof utf8.bytes), nullptr, nullptr);
  if (bytes <= 0) return Input_Status::Not_In_Code_Page;
  return Take_Typed_Value(utf8.bytes, static_cast<std::size_t>(bytes), false, value);
}

#else

bool Is_Console_Input(std::FILE* in) { return isatty(fileno(in)) == 1; }

unsigned Console_Code_Page(std::FILE* err) { return isatty(fileno(err)) == 1 ? log::kUtf8CodePage : 0; }

Input_Status Read_Typed_Line(std::FILE* in, Secret_Value& value, int& error_number) {
  Echo_Off echo_off(fileno(in));
  // Input that is no terminal ends here as Read_Failed; unlike on Windows, there is no fallback to
  // Read_Value_Line.
  if (!echo_off.Active()) {
    error_number = errno != 0 ? errno : EIO;
    return Input_Status::Read_Failed;
  }
  Raw_Line<kTypedCapacity> line;
  const Input_Status status = Read_Raw_Line(in, line, error_number);
  if (status != Input_Status::Ok) return status;
  return Take_Typed_Value(line.bytes, line.length, line.too_long, value);
}

#endif

}  // namespace wendro::config
