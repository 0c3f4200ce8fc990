#pragma once
// What the POSIX backend keeps for each open port, and the table of open ports.
// The main thread and the event thread work on the same port at once: every call holds a
// PortUse while it touches the descriptor, and closing waits until no call holds one.
#include <termios.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/CommTypes.h"
#include "platform/posix/MarkedInput.h"
#include "platform/posix/ModemWatch.h"
#include "platform/posix/TtyCalls.h"

namespace kup::platform::posix {

struct PortState {
  PortState(int tty, int wake, TtyCalls& driver, const ::termios& before)
      : fd(tty), wakeFd(wake), calls(driver), saved(before) {}

  const int fd;
  const int wakeFd;       // wakes a pending line-event wait (WakeUp.h)
  TtyCalls& calls;        // the driver calls that only real hardware answers
  const ::termios saved;  // the tty's settings before the open, put back at close

  // The line's speed in baud, for the time a write takes to leave.
  std::atomic<std::uint32_t> baudRate{0};

  // Modem lines and their counters can be sampled (a pty has neither). Fixed at open.
  bool hasModemLines = false;
  bool hasLineCounters = false;
  // The open turned the driver's low latency on, and the close turns it off (LowLatency.h).
  bool lowLatencyTurnedOn = false;

  std::mutex mutex;                 // guards the fields below
  std::condition_variable changed;  // users dropped, or waiter left
  int users = 0;
  bool closing = false;
  bool waiting = false;
  std::uint32_t mask = 0;
  std::uint64_t maskGeneration = 0;  // counts SetCommMask calls: ends a pending wait
  CommTimeouts timeouts;
  std::uint32_t inQueueSize = 0;
  std::uint32_t outQueueSize = 0;

  // The receive count of the line-event wait: bytes taken out of the queue by reads and
  // purges. Reads and purges hold rxMutex around the call so that the wait sees this count
  // and the queue length agree.
  std::mutex rxMutex;
  std::uint64_t bytesTaken = 0;
  // With the parity check on, the kernel marks bytes with errors (PARMRK); reads undo the
  // marking and keep the errors for ClearCommError. Guarded by rxMutex.
  bool inputMarked = false;
  MarkedInput marked;

  // A write happened and EV_TXEMPTY has not been reported for it yet.
  std::atomic<bool> txPending{false};

  // Touched only by the one line-event wait in progress (or by the open, before the port is
  // in the table): what was reported last.
  std::uint64_t rxReported = 0;  // receive count at the last EV_RXCHAR
  int lines = 0;                 // TIOCMGET bits at the last sample
  LineCounts counts;             // TIOCGICOUNT at the last sample

  // Wakes the line-event wait when a modem line changes, where the driver can tell.
  ModemWatch modemWatch;

  // Wakes a pending line-event wait so it looks at the port again.
  void Wake() const;
};

// Holds a port open for the duration of one call.
class PortUse {
 public:
  PortUse() = default;
  explicit PortUse(std::shared_ptr<PortState> state) : state_(std::move(state)) {}
  PortUse(PortUse&& other) noexcept = default;
  PortUse& operator=(PortUse&&) = delete;
  PortUse(const PortUse&) = delete;
  PortUse& operator=(const PortUse&) = delete;
  ~PortUse();

  explicit operator bool() const { return state_ != nullptr; }
  PortState* operator->() const { return state_.get(); }
  PortState& operator*() const { return *state_; }

 private:
  std::shared_ptr<PortState> state_;
};

class PortTable {
 public:
  void Add(Handle handle, std::shared_ptr<PortState> state);
  // An empty PortUse for a handle that is not open.
  PortUse Use(Handle handle);
  // Takes the port out of the table, so no new call reaches it, and returns it;
  // nullptr when it was not open.
  std::shared_ptr<PortState> Remove(Handle handle);

 private:
  std::mutex mutex_;
  std::map<Handle, std::shared_ptr<PortState>> ports_;
};

}  // namespace kup::platform::posix
