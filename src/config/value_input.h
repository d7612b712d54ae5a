#pragma once
// How the wendro-encipher helper takes the value it enciphers.
//
// From a file or a pipe the value is the first line's bytes, which are
// already in the installation's code page. Typed at a console, it is read
// without showing it and arrives as characters, which are converted to the
// installation's code page: a Windows console hands them over as UTF-16
// whatever its own code page (850 on a German one), a Linux terminal as
// UTF-8.

#include <cstddef>
#include <cstdio>
#include <memory>

namespace wendro::config {

// The longest value the helper accepts. A value fills whole 8-byte blocks, and
// a credentials value holds at most 200 hexadecimal digits, i.e. 12 blocks:
// a value of 97 to 100 characters would need 13 blocks (208 digits), which
// the credentials reader cuts and refuses.
inline constexpr std::size_t kMaxPlainLength = 96;

// A value on its way to the cipher; its bytes are wiped when it goes.
struct Secret_Value {
  Secret_Value() = default;
  Secret_Value(const Secret_Value&) = delete;
  Secret_Value& operator=(const Secret_Value&) = delete;
  ~Secret_Value();

  char bytes[kMaxPlainLength];
  std::size_t length = 0;
};

enum class Input_Status {
  Ok,
  End_Of_Input,      // the input ended before a line was read
  Read_Failed,       // the read failed; error_number tells why
  Empty,             // an empty line
  Too_Long,          // more than kMaxPlainLength bytes in the code page
  Zero_Byte,         // the tool takes a value only up to its first zero byte
  Not_In_Code_Page,  // a typed character the installation's code page lacks
};

// Reads the first line of in (its line end, LF or CR LF, removed).
Input_Status Read_Value_Line(std::FILE* in, Secret_Value& value, int& error_number);

// Whether in is a console (Windows) or a terminal (Linux) at which a person
// types.
bool Is_Console_Input(std::FILE* in);

// The code page of the console at which the operator works, behind err:
// on Windows the console's input code page (850 on a German one), on Linux
// a terminal's UTF-8; 0 when err is no console or terminal.
unsigned Console_Code_Page(std::FILE* err);

// Reads one line typed at the console behind in, without echo, as text in
// the installation's code page.
Input_Status Read_Typed_Line(std::FILE* in, Secret_Value& value, int& error_number);

// Keeps the console behind in from showing what is typed while it lives.
// Held from before the first prompt to after the last entry, so that keys
// typed ahead of a prompt, while no read is under way, are not shown either.
class Unseen_Typing {
 public:
  explicit Unseen_Typing(std::FILE* in);
  ~Unseen_Typing();
  Unseen_Typing(const Unseen_Typing&) = delete;
  Unseen_Typing& operator=(const Unseen_Typing&) = delete;

 private:
  struct Quiet;
  std::unique_ptr<Quiet> quiet_;
};

}  // namespace wendro::config
