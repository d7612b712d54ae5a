#include "app/watchdog.h"

#include <chrono>

#include "db/odbc.h"
#include "db/statement.h"
#include "log/progress.h"

namespace wendro::app {
namespace {

constexpr std::chrono::milliseconds kLook(200);
// A driver that enforces the timeout itself (psqlODBC by the server, MariaDB
// by its read timeout) ends the call first and names it its own way.
constexpr long long kDriverGraceMs = 2000;
// After the cancel: how long the run may take to come to its next record
// and finish its files.
constexpr long long kEndGraceMs = 5000;
// The progress line tells of a wait from this long on.
constexpr long long kShowWaitMs = 5000;

}  // namespace

Watchdog::Watchdog(unsigned long timeout_seconds, void (*on_timeout)(const Timed_Out_Call&), void (*stuck)())
    : timeout_seconds_(timeout_seconds), on_timeout_(on_timeout), stuck_(stuck), thread_([this] { Watch(); }) {}

Watchdog::~Watchdog() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  log::progress::Waiting(0);
}

void Watchdog::Watch() {
  long long fired_at = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, kLook, [this] { return stop_; })) {
    const db::Waiting_Call call = db::Call_Under_Way();
    const long long now = db::Steady_Milliseconds();
    const long long waited = call.began != 0 ? now - call.began : 0;
    log::progress::Waiting(waited >= kShowWaitMs ? waited / 1000 : 0);
    if (fired_at != 0) {
      if (now - fired_at < kEndGraceMs) continue;
      // Returns only when the run's own end has its files: nothing left to
      // watch then.
      stuck_();
      return;
    }
    if (timeout_seconds_ == 0 || waited < static_cast<long long>(timeout_seconds_) * 1000 + kDriverGraceMs) continue;
    fired_at = now;
    on_timeout_(Timed_Out_Call{timeout_seconds_, call.operation});
    // The cancel may wait on the frozen server itself (psqlODBC asks the
    // server on a new link): the watch does not wait for it, and the
    // process's end takes it along.
    if (call.handle != SQL_NULL_HSTMT) std::thread([handle = call.handle] { SQLCancel(handle); }).detach();
  }
}

}  // namespace wendro::app
