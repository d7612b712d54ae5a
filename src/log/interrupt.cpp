/*
 * The handler only raises a flag; Poll_Interrupt, called from ordinary code such as
 * progress::Step, then runs the registered finish function.
 */
#include "log/interrupt.h"

#include <csignal>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace wendro::log {
namespace {

volatile std::sig_atomic_t g_pending = 0;
void (*g_finish)() = nullptr;

#if defined(_WIN32)
BOOL WINAPI On_Console_Control(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (g_pending != 0) return FALSE;  // the second one: the default handler ends the process
  g_pending = 1;
  return TRUE;
}
#else
extern "C" void On_Signal(int signal) {
  g_pending = 1;
  // Only the signal that came goes back to its default action, so a SIGTERM after a SIGINT still
  // lands here first.
  std::signal(signal, SIG_DFL);
}
#endif

}  // namespace

void Catch_Interrupt(void (*finish)()) {
  g_finish = finish;
  g_pending = 0;
#if defined(_WIN32)
  SetConsoleCtrlHandler(On_Console_Control, TRUE);
#else
  std::signal(SIGINT, On_Signal);
  std::signal(SIGTERM, On_Signal);
#endif
}

void Poll_Interrupt() {
  if (g_pending == 0 || g_finish == nullptr) return;
  void (*finish)() = g_finish;
  // Cleared before the call, so a poll reached from inside finish does not start it again.
  g_finish = nullptr;
  finish();
}

bool Interrupt_Pending() { return g_pending != 0; }

}  // namespace wendro::log
