// The line beside the data: the event mask and its wait, the modem lines and the break.
#include <sys/ioctl.h>

#include <cerrno>
#include <mutex>

#include "platform/posix/CommPosix.h"
#include "platform/posix/LineEvents.h"

namespace kup::platform::posix {

// Line events, modem lines and break all go through a PortUse taken from the handle, and a failure
// leaves its errno as the thread's last error. A new mask and its generation change together under
// the port's mutex. The wake-up comes after that, so a WaitCommEvent it ends finds both already in
// place.
bool CommPosix::SetCommMask(Handle h, std::uint32_t mask) {
  const PortUse port = Use(h);
  if (!port) {
    return false;
  }
  {
    std::lock_guard lock(port->mutex);
    port->mask = mask;
    ++port->maskGeneration;
  }
  port->Wake();
  return true;
}

bool CommPosix::WaitCommEvent(Handle h, std::uint32_t& mask) {
  // Cleared before the handle check, so a bad handle also leaves no stale events.
  mask = 0;
  const PortUse port = Use(h);
  if (!port) {
    return false;
  }
  if (const int code = WaitLineEvents(*port, mask); code != 0) {
    return Fail(code);
  }
  return true;
}

// TIOCMBIS and TIOCMBIC touch just the bits passed: SETRTS raises RTS and leaves DTR as it was.
bool CommPosix::EscapeCommFunction(Handle h, std::uint32_t function) {
  int bits = 0;
  unsigned long request = 0;
  switch (function) {
    case SETRTS:
      bits = TIOCM_RTS;
      request = TIOCMBIS;
      break;
    case CLRRTS:
      bits = TIOCM_RTS;
      request = TIOCMBIC;
      break;
    case SETDTR:
      bits = TIOCM_DTR;
      request = TIOCMBIS;
      break;
    case CLRDTR:
      bits = TIOCM_DTR;
      request = TIOCMBIC;
      break;
    default:
      return Fail(EINVAL);
  }
  return Ioctl(h, request, &bits);
}

// The break lasts until ClearCommBreak; the caller times it.
bool CommPosix::SetCommBreak(Handle h) { return Ioctl(h, TIOCSBRK); }

bool CommPosix::ClearCommBreak(Handle h) { return Ioctl(h, TIOCCBRK); }

bool CommPosix::GetCommModemStatus(Handle h, std::uint32_t& status) {
  const PortUse port = Use(h);
  if (!port) {
    return false;
  }
  int lines = 0;
  if (const int code = port->calls.ModemLines(port->fd, lines); code != 0) {
    return Fail(code);  // a pty has no modem lines: ENOTTY, once per call, never retried here
  }
  // Written only after a successful query, so a failure leaves the caller's value; CTS plus
  // carrier gives MS_CTS_ON | MS_RLSD_ON.
  status = 0;
  if ((lines & TIOCM_CTS) != 0) status |= MS_CTS_ON;
  if ((lines & TIOCM_DSR) != 0) status |= MS_DSR_ON;
  if ((lines & TIOCM_RNG) != 0) status |= MS_RING_ON;
  if ((lines & TIOCM_CAR) != 0) status |= MS_RLSD_ON;
  return true;
}

}  // namespace kup::platform::posix
