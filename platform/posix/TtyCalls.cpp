#include "platform/posix/TtyCalls.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

// The line counters and the modem-change wait are the OS leaf's: see linux/TtyCalls.cpp.

namespace kup::platform::posix {
namespace {

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): a test's stand-in, atomic
std::atomic<TtyCalls*> replaced{nullptr};

int Result(int returned) { return returned == 0 ? 0 : errno; }

}  // namespace

ssize_t TtyCalls::Read(int fd, void* buffer, std::size_t count) { return read(fd, buffer, count); }

int TtyCalls::OutputQueue(int fd, int& unsent) { return Result(ioctl(fd, TIOCOUTQ, &unsent)); }

int TtyCalls::Drain(int fd) {
  int result = 0;
  do {
    result = tcdrain(fd);
  } while (result != 0 && errno == EINTR);
  return Result(result);
}

int TtyCalls::ModemLines(int fd, int& lines) { return Result(ioctl(fd, TIOCMGET, &lines)); }

TtyCalls& CurrentTtyCalls() {
  static TtyCalls system;
  TtyCalls* calls = replaced.load();
  return calls != nullptr ? *calls : system;
}

void UseTtyCalls(TtyCalls* calls) { replaced.store(calls); }

}  // namespace kup::platform::posix
