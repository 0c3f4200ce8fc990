#pragma once
// A thread that sleeps in TIOCMIWAIT and wakes the port's line-event wait when a modem input
// line changes, so that a wait on an idle UART costs no wake-ups (sampling every 10 ms cost
// 150 a second on a 16550). Nothing but a signal ends TIOCMIWAIT early: Stop sends one to
// this thread alone until the thread has gone. The OS leaf supplies it (linux/ModemWatch.cpp);
// where an OS has no such wait, Start returns false and the line-event wait samples.
#include <atomic>
#include <functional>
#include <thread>

#include "platform/posix/TtyCalls.h"

namespace kup::platform::posix {

class ModemWatch {
 public:
  ModemWatch() = default;
  ModemWatch(const ModemWatch&) = delete;
  ModemWatch& operator=(const ModemWatch&) = delete;
  ~ModemWatch() { Stop(); }

  // Watches CTS, DSR, DCD and RING of fd and calls wake after each change. False where the
  // watch cannot run: its signal is in use by someone else, or no thread could be made.
  bool Start(TtyCalls& calls, int fd, std::function<void()> wake);

  // True while the watch sees every change; false before Start, after Stop, and once the
  // driver refused TIOCMIWAIT (the waiter then samples the lines instead).
  bool Working() const { return working_.load(); }

  // Ends the watch and waits for its thread.
  void Stop();

 private:
  void Run(TtyCalls& calls, int fd, const std::function<void()>& wake);

  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<bool> working_{false};
};

}  // namespace kup::platform::posix
