#pragma once
// The watch on the driver calls of a run: one thread, started with the run,
// that looks at the stamp the statement pattern sets around every call that
// may wait on a server. A call that waits longer than the timeout (and the
// grace the drivers get to end it themselves) ends the run: the call is
// cancelled, and the run ends at its next record; where it is still stuck
// a moment later, the run's files are finished from the watch's thread.
// On an interactive console the progress line says how long a call has been
// waiting once that passes a few seconds.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace wendro::app {

// What the run is told when a call has waited too long: the seconds of the
// timeout and the operation that waited.
struct Timed_Out_Call {
  unsigned long seconds = 0;
  std::string operation;
};

class Watchdog {
 public:
  // timeout_seconds 0: no call is ever ended, only the waiting shown.
  // on_timeout: called once, on the watch's thread, when a call has waited
  // too long; stuck: called on it a grace period later when the run has not
  // ended by then (it ends the process and does not return, unless the
  // run's own end has its files already).
  Watchdog(unsigned long timeout_seconds, void (*on_timeout)(const Timed_Out_Call&), void (*stuck)());
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  ~Watchdog();

 private:
  void Watch();

  unsigned long timeout_seconds_;
  void (*on_timeout_)(const Timed_Out_Call&);
  void (*stuck_)();
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace wendro::app
