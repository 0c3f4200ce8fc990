#pragma once
// The driver calls whose answers only real hardware gives: a pty has no line that holds
// output back, no modem lines, no line counters and no parity errors. Tests put a model of
// a UART's driver in their place; everything else goes to the tty itself.
#include <sys/types.h>

#include <cstddef>

namespace kup::platform::posix {

// The counters of the modem input lines (TIOCGICOUNT).
struct LineCounts {
  int cts = 0;
  int dsr = 0;
  int dcd = 0;
  int rng = 0;
  int brk = 0;
};

// Each call returns 0 or the errno of the call that failed, except Read. Counters,
// WaitModemChange and the low-latency pair are not POSIX: the OS leaf supplies them
// (linux/TtyCalls.cpp, linux/LowLatency.cpp).
class TtyCalls {
 public:
  virtual ~TtyCalls() = default;
  // read(2): the count, or -1 with errno.
  virtual ssize_t Read(int fd, void* buffer, std::size_t count);
  // Bytes still in the transmit queue (TIOCOUTQ).
  virtual int OutputQueue(int fd, int& unsent);
  // Waits until the last character has left the line (tcdrain).
  virtual int Drain(int fd);
  // TIOCMGET.
  virtual int ModemLines(int fd, int& lines);
  // TIOCGICOUNT.
  virtual int Counters(int fd, LineCounts& counts);
  // Blocks until one of the TIOCM_ lines in `lines` changes (TIOCMIWAIT). Only a signal
  // ends it early, with EINTR.
  virtual int WaitModemChange(int fd, int lines);
  // Whether the driver hands received bytes on at once (a USB adapter's latency timer
  // shortened); fails on a tty without the setting, such as a pty.
  virtual int LowLatency(int fd, bool& on);
  // Asks for it or gives it up, the tty's other settings left as they are.
  virtual int SetLowLatency(int fd, bool on);
};

// The calls a port opened now will use.
TtyCalls& CurrentTtyCalls();

// Ports opened from now on use `calls`, nullptr the system's own. For tests: the calls must
// outlive every port opened with them.
void UseTtyCalls(TtyCalls* calls);

}  // namespace kup::platform::posix
