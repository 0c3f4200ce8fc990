// Low latency through the serial driver's flags (<linux/serial.h>): ASYNC_LOW_LATENCY is one
// of the flags an unprivileged user may change, and ftdi_sio turns it into a latency timer of
// 1 ms. The flag stays with the adapter after the close, hence the give-back.
#include "platform/posix/LowLatency.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace kup::platform::posix {
namespace {

constexpr int lowLatencyFlag = static_cast<int>(ASYNC_LOW_LATENCY);

}  // namespace

int TtyCalls::LowLatency(int fd, bool& on) {
  serial_struct info{};
  if (ioctl(fd, TIOCGSERIAL, &info) != 0) {
    return errno;
  }
  on = (info.flags & lowLatencyFlag) != 0;
  return 0;
}

int TtyCalls::SetLowLatency(int fd, bool on) {
  // Read and written back whole: TIOCSSERIAL takes every field, and only this flag may differ.
  serial_struct info{};
  if (ioctl(fd, TIOCGSERIAL, &info) != 0) {
    return errno;
  }
  if (on) {
    info.flags |= lowLatencyFlag;
  } else {
    info.flags &= ~lowLatencyFlag;
  }
  return ioctl(fd, TIOCSSERIAL, &info) == 0 ? 0 : errno;
}

bool AskLowLatency(TtyCalls& calls, int fd) {
  bool on = false;
  if (calls.LowLatency(fd, on) != 0 || on) {
    return false;
  }
  return calls.SetLowLatency(fd, true) == 0;
}

void GiveLowLatencyBack(TtyCalls& calls, int fd, bool turnedOn) {
  if (turnedOn) {
    (void)calls.SetLowLatency(fd, false);
  }
}

}  // namespace kup::platform::posix
