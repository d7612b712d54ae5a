#include "log/interrupt.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

namespace wendro::log {
namespace {

volatile std::sig_atomic_t g_pending = 0;
void (*g_finish)() = nullptr;
void (*g_hurry)() = nullptr;
std::atomic<bool> g_end_taken{false};

#if defined(_WIN32)
// The system calls this on a thread of its own, where hurry may run as it is.
BOOL WINAPI On_Console_Control(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (g_pending == 0) {
    g_pending = 1;
    return TRUE;
  }
  if (g_hurry == nullptr) return FALSE;  // the default handler ends the process
  g_hurry();
  return TRUE;
}
#else
// A signal handler may do next to nothing: the second signal wakes a thread
// that waits for it, and that thread writes the files.
int g_wake[2] = {-1, -1};

extern "C" void On_Signal(int signal) {
  if (g_pending == 0) {
    g_pending = 1;
    if (g_hurry == nullptr) std::signal(signal, SIG_DFL);
    return;
  }
  const char byte = 1;
  if (write(g_wake[1], &byte, 1) < 0) {
    std::signal(signal, SIG_DFL);
    raise(signal);
  }
}

void Wait_For_Second_Signal() {
  char byte = 0;
  while (read(g_wake[0], &byte, 1) < 0 && errno == EINTR) {
  }
  if (g_hurry != nullptr) g_hurry();
}

bool Start_Waiting_Thread() {
  static const bool started = [] {
    if (pipe(g_wake) != 0) return false;
    std::thread(Wait_For_Second_Signal).detach();
    return true;
  }();
  return started;
}
#endif

}  // namespace

void Catch_Interrupt(void (*finish)(), void (*hurry)()) {
  g_finish = finish;
  g_pending = 0;
  g_end_taken = false;
#if defined(_WIN32)
  g_hurry = hurry;
  SetConsoleCtrlHandler(On_Console_Control, TRUE);
#else
  g_hurry = hurry != nullptr && Start_Waiting_Thread() ? hurry : nullptr;
  std::signal(SIGINT, On_Signal);
  std::signal(SIGTERM, On_Signal);
#endif
}

void Poll_Interrupt() {
  if (g_pending == 0 || g_finish == nullptr) return;
  void (*finish)() = g_finish;
  g_finish = nullptr;
  finish();
}

bool Interrupt_Pending() { return g_pending != 0; }

bool Take_The_End() {
  if (!g_end_taken.exchange(true)) return true;
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

}  // namespace wendro::log
