// The port's settings: the line's (termios), and the queue sizes and time-outs kept for it.
#include <mutex>

#include "platform/posix/CommPosix.h"
#include "platform/posix/Termios.h"

namespace kup::platform::posix {

bool CommPosix::SetupComm(Handle h, std::uint32_t inQueue, std::uint32_t outQueue) {
  // A tty has no driver queues to size; the values are only kept.
  const PortUse port = Use(h);
  if (!port) {
    return false;
  }
  std::lock_guard lock(port->mutex);
  port->inQueueSize = inQueue;
  port->outQueueSize = outQueue;
  return true;
}

bool CommPosix::SetCommState(Handle h, const Dcb& dcb) {
  const PortUse port = Use(h);
  if (!port) {
    return false;
  }
  if (const int code = ApplyDcb(port->fd, dcb); code != 0) {
    return Fail(code);
  }
  port->baudRate = dcb.BaudRate;
  std::lock_guard rxLock(port->rxMutex);
  port->inputMarked = (dcb.Flags & dcb::fParity) != 0;
  port->marked.Reset();
  return true;
}

bool CommPosix::SetCommTimeouts(Handle h, const CommTimeouts& timeouts) {
  // Reads always return at once with what is queued; only the write bound is used.
  const PortUse port = Use(h);
  if (!port) {
    return false;
  }
  std::lock_guard lock(port->mutex);
  port->timeouts = timeouts;
  return true;
}

}  // namespace kup::platform::posix
