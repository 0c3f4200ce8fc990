// The open, with its checks, lock and raw mode, and the close that undoes it all.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "platform/PortNames.h"
#include "platform/posix/ConsoleGuard.h"
#include "platform/posix/CommPosix.h"
#include "platform/posix/LineEvents.h"
#include "platform/posix/LineSpeed.h"
#include "platform/posix/LowLatency.h"
#include "platform/posix/Termios.h"
#include "platform/posix/TtyCalls.h"
#include "platform/posix/WakeUp.h"

namespace kup::platform::posix {

Handle CommPosix::CreateFileA(const std::string& portName) {
  const std::string path = PortDevice(portName);
  // Look before opening: a file that is not a character device is never opened, let alone
  // written to.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    Fail(errno);
    return InvalidHandle;
  }
  if (!S_ISCHR(info.st_mode)) {
    Fail(ENOTTY);
    return InvalidHandle;
  }
  // The console or a login's terminal is never opened: the open alone may hang up a login.
  if (std::string refusal = ConsoleRefusal(info.st_rdev, path); !refusal.empty()) {
    KeepConsoleRefusalText(std::move(refusal));
    Fail(static_cast<int>(ConsoleRefusedCode));
    return InvalidHandle;
  }
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    Fail(errno);
    return InvalidHandle;
  }
  const auto refuse = [fd](int code) {
    close(fd);
    Fail(code);
    return InvalidHandle;
  };
  // The path may have changed since the look: check the descriptor itself.
  if (fstat(fd, &info) != 0) {
    return refuse(errno);
  }
  if (!S_ISCHR(info.st_mode) || !isatty(fd)) {
    return refuse(ENOTTY);
  }
  if (std::string refusal = ConsoleRefusal(info.st_rdev, path); !refusal.empty()) {
    KeepConsoleRefusalText(std::move(refusal));
    return refuse(static_cast<int>(ConsoleRefusedCode));
  }
  // flock protects against root too, which TIOCEXCL lets through.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    return refuse(errno == EWOULDBLOCK ? EBUSY : errno);
  }
  if (ioctl(fd, TIOCEXCL) != 0) {
    return refuse(errno);
  }
  // A terminal used as the port gets its own settings back at close.
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) {
    ioctl(fd, TIOCNXCL);
    return refuse(errno);
  }
  const auto restoreAndRefuse = [&](int code) {
    tcsetattr(fd, TCSANOW, &saved);
    ioctl(fd, TIOCNXCL);
    return refuse(code);
  };
  if (const int code = SetRawMode(fd); code != 0) {
    return restoreAndRefuse(code);
  }
  // Empty queues, as a Windows port starts: what the device sent while nobody listened
  // (a run cancelled before, a device powered up early) must not answer this run.
  if (tcflush(fd, TCIOFLUSH) != 0) {
    return restoreAndRefuse(errno);
  }
  const int wakeFd = OpenWakeUp();
  if (wakeFd < 0) {
    return restoreAndRefuse(errno);
  }
  auto state = std::make_shared<PortState>(fd, wakeFd, CurrentTtyCalls(), saved);
  std::uint32_t rate = 0;
  state->baudRate = ReadLineSpeed(fd, rate) == 0 ? rate : 0;
  ProbeModemLines(*state);
  // Last, so that no refusal above leaves the adapter changed.
  state->lowLatencyTurnedOn = AskLowLatency(state->calls, fd);
  if (state->hasLineCounters) {
    state->modemWatch.Start(state->calls, fd, [wakeFd] { SignalWakeUp(wakeFd); });
  }
  ports_.Add(fd, std::move(state));
  return fd;
}

bool CommPosix::CloseHandle(Handle h) {
  const std::shared_ptr<PortState> port = ports_.Remove(h);
  if (!port) {
    return Fail(EBADF);
  }
  {
    std::lock_guard lock(port->mutex);
    port->closing = true;
  }
  port->Wake();  // a pending line-event wait fails and lets go of the port
  {
    std::unique_lock lock(port->mutex);
    port->changed.wait(lock, [&] { return port->users == 0; });
  }
  port->modemWatch.Stop();
  GiveLowLatencyBack(port->calls, port->fd, port->lowLatencyTurnedOn);
  tcsetattr(port->fd, TCSANOW, &port->saved);  // fails only on a line that is gone
  ioctl(port->fd, TIOCNXCL);
  flock(port->fd, LOCK_UN);
  const int closed = close(port->fd);
  const int closeError = errno;
  close(port->wakeFd);
  if (closed != 0 && closeError != EINTR) {
    return Fail(closeError);
  }
  return true;
}

}  // namespace kup::platform::posix
