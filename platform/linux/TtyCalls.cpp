// The driver calls of posix/TtyCalls.h that only Linux has: the line counters of
// <linux/serial.h> and the modem-change wait.
#include "platform/posix/TtyCalls.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace kup::platform::posix {

int TtyCalls::Counters(int fd, LineCounts& counts) {
  serial_icounter_struct c{};
  if (ioctl(fd, TIOCGICOUNT, &c) != 0) {
    return errno;
  }
  counts = LineCounts{c.cts, c.dsr, c.dcd, c.rng, c.brk};
  return 0;
}

int TtyCalls::WaitModemChange(int fd, int lines) { return ioctl(fd, TIOCMIWAIT, lines) == 0 ? 0 : errno; }

}  // namespace kup::platform::posix
