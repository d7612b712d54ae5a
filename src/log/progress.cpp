#include "log/progress.h"

#include "log/interrupt.h"

#include "log/codepage.h"
#include "log/console.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace wendro::log::progress {
namespace {

constexpr std::chrono::milliseconds kRedrawInterval(250);

struct State {
  bool showing = false;
  const char* phase = "";
  long long total = -1;
  long long done = 0;
  long long waiting = 0;  // seconds on one call to the server; 0: none
  std::size_t drawn = 0;  // characters of the line on the console
  std::chrono::steady_clock::time_point last{};
};

State& S() {
  static State state;
  return state;
}

std::recursive_mutex& Console_Mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

bool Interactive_Error_Output() {
#if defined(_WIN32)
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
#else
  return isatty(fileno(stderr)) == 1;
#endif
}

// 1234567 as "1.234.567".
std::string Grouped(long long n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, 1, '.');
  return n < 0 ? "-" + digits : digits;
}

std::size_t Characters(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// Writes text over the line on the console, blanking what is left of a
// longer line before it.
void Overwrite(const std::string& text) {
  State& s = S();
  std::string line = "\r" + text;
  const std::size_t width = Characters(text);
  if (width < s.drawn) line.append(s.drawn - width, ' ');
  Write_Console(stderr, Own_Text(line));
  std::fflush(stderr);
  s.drawn = width;
}

void Draw() {
  State& s = S();
  std::string text = std::string(s.phase) + ": " + Grouped(s.done);
  if (s.total >= 0) text += " / " + Grouped(s.total);
  if (s.waiting > 0) text += " - wartet seit " + std::to_string(s.waiting) + " s auf den Server";
  Overwrite(text);
  s.last = std::chrono::steady_clock::now();
}

// Where a file named relative to the working directory is, as the system
// gives it (on Windows wide: a folder's name may hold characters that no
// code page of the installation has).
System_Path Absolute_Path(const char* relative) {
#if defined(_WIN32)
  const std::wstring wide(relative, relative + std::strlen(relative));  // the tool's own names are ASCII
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return wide;
  std::wstring buffer(length, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), length, buffer.data(), nullptr);
  if (written == 0 || written >= length) return wide;
  buffer.resize(written);
  return buffer;
#else
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(relative, error).lexically_normal();
  return error ? std::string(relative) : path.string();
#endif
}

}  // namespace

void Start(bool on) { S().showing = on && Interactive_Error_Output(); }

bool Showing() { return S().showing; }

bool Interactive() { return Interactive_Error_Output(); }

std::unique_lock<std::recursive_mutex> Hold_Console() { return std::unique_lock<std::recursive_mutex>(Console_Mutex()); }

void Phase(const char* name, long long total) {
  const auto hold = Hold_Console();
  State& s = S();
  if (!s.showing) return;
  s.phase = name;
  s.total = total;
  s.done = 0;
  Draw();
}

void Step() {
  Poll_Interrupt();
  const auto hold = Hold_Console();
  State& s = S();
  if (!s.showing || s.phase == nullptr) return;
  ++s.done;
  if (std::chrono::steady_clock::now() - s.last >= kRedrawInterval) Draw();
}

void Steps_Undone(long long steps) {
  const auto hold = Hold_Console();
  State& s = S();
  s.done = steps < s.done ? s.done - steps : 0;
}

void Clear() { Make_Room(); }

void End_Phase() {
  const auto hold = Hold_Console();
  State& s = S();
  Make_Room();
  s.phase = nullptr;
}

bool Make_Room() {
  const auto hold = Hold_Console();
  if (!S().showing || S().drawn == 0) return false;
  Overwrite("");
  Write_Console(stderr, "\r");
  std::fflush(stderr);
  return true;
}

void Resume() {
  const auto hold = Hold_Console();
  if (S().showing && S().phase != nullptr) Draw();
}

void Finish(const std::string& verdict_line, const char* account_path) {
  const auto hold = Hold_Console();
  State& s = S();
  if (!s.showing) return;
  Overwrite("");
  // The verdict is in the installation's code page already; the path is the
  // system's, whatever the installation's code page.
  Write_Console(stderr, "\r" + verdict_line);
  if (account_path != nullptr) Write_Path_Line(stderr, Own_Text("Bilanz: "), Absolute_Path(account_path));
  std::fflush(stderr);
  s = State{};
}

void Waiting(long long seconds) {
  const auto hold = Hold_Console();
  State& s = S();
  if (s.waiting == seconds) return;
  s.waiting = seconds;
  if (s.showing && s.phase != nullptr && s.drawn > 0) Draw();
}

void Reset_Progress() {
  const auto hold = Hold_Console();
  S() = State{};
}

}  // namespace wendro::log::progress
