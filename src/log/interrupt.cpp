#include "log/interrupt.h"

#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

namespace wendro::log {
namespace {

// Process-wide by nature: a signal handler (or the console's control
// handler on its thread) reaches no object, only these, and a process has
// one handler per signal. The run installs its finishes once and reads the
// pending flag at its records.
volatile std::sig_atomic_t g_pending = 0;
void (*g_finish)() = nullptr;
void (*g_hurry)() = nullptr;

// Who finishes the run's files: the first thread that claims it, again and
// again if it asks again.
std::mutex g_end_mutex;
bool g_end_taken = false;
std::thread::id g_end_owner;

bool Claim_The_End() {
  const std::lock_guard<std::mutex> lock(g_end_mutex);
  if (!g_end_taken) {
    g_end_taken = true;
    g_end_owner = std::this_thread::get_id();
    return true;
  }
  return g_end_owner == std::this_thread::get_id();
}

// A second Ctrl-C: hurry, unless the run's own end is writing the files.
void Hurry() {
  if (g_hurry != nullptr && Claim_The_End()) g_hurry();
}

#if defined(_WIN32)
// The system calls this on a thread of its own, where hurry may run as it is.
BOOL WINAPI On_Console_Control(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (g_pending == 0) {
    g_pending = 1;
    return TRUE;
  }
  if (g_hurry == nullptr) return FALSE;  // the default handler ends the process
  Hurry();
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

// Never destroyed: a process that ends another way than through
// Release_Interrupt (the first Ctrl-C's finish ends it with exit) leaves the
// thread waiting to the system, where a joinable thread's destructor would
// abort it.
std::thread* g_waiter = nullptr;

void Wait_For_Second_Signal() {
  char byte = 0;
  while (read(g_wake[0], &byte, 1) < 0 && errno == EINTR) {
  }
  Hurry();
}

bool Start_Waiting_Thread() {
  if (g_waiter != nullptr) return true;
  static const bool piped = pipe(g_wake) == 0;
  if (!piped) return false;
  g_waiter = new std::thread(Wait_For_Second_Signal);
  return true;
}
#endif

}  // namespace

void Catch_Interrupt(void (*finish)(), void (*hurry)()) {
  g_finish = finish;
  g_pending = 0;
  {
    const std::lock_guard<std::mutex> lock(g_end_mutex);
    g_end_taken = false;
  }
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
  // Cleared before the call, so a poll reached from inside finish does not start it again.
  g_finish = nullptr;
  finish();
}

bool Interrupt_Pending() { return g_pending != 0; }

bool Take_The_End() {
  if (Claim_The_End()) return true;
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

void Request_End() { g_pending = 1; }

bool Try_Take_The_End() { return Claim_The_End(); }

void Release_Interrupt() {
#if !defined(_WIN32)
  if (g_waiter == nullptr) return;
  // The waiting thread wakes as on a second signal and finds the end taken.
  const char byte = 0;
  if (write(g_wake[1], &byte, 1) != 1) return;
  g_waiter->join();
  delete g_waiter;
  g_waiter = nullptr;
#endif
}

}  // namespace wendro::log
