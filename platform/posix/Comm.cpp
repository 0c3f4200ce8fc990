// The POSIX backend as a whole: the one instance, each thread's last error, the port behind a
// handle, event objects, and the system's texts.
#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/ErrnoText.h"
#include "platform/posix/CommPosix.h"
#include "platform/posix/ConsoleGuard.h"

namespace kup::platform::posix {

namespace {

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): each thread's own
thread_local std::uint32_t lastError = 0;

// Never an errno value: this backend completes every transfer at once.
constexpr std::uint32_t IoPendingCode = 997;

}  // namespace

bool CommPosix::Fail(int code) {
  lastError = static_cast<std::uint32_t>(code);
  return false;
}

PortUse CommPosix::Use(Handle h) {
  PortUse use = ports_.Use(h);
  if (!use) {
    Fail(EBADF);
  }
  return use;
}

bool CommPosix::Ioctl(Handle h, unsigned long request, int* argument) {
  const PortUse port = Use(h);
  if (!port) {
    return false;
  }
  if (ioctl(port->fd, request, argument) != 0) {
    return Fail(errno);
  }
  return true;
}

EventHandle CommPosix::CreateEventA(bool manualReset, bool initialState) {
  return events_.Create(manualReset, initialState);
}

std::uint32_t CommPosix::WaitForSingleObject(EventHandle event, std::uint32_t milliseconds) {
  const std::uint32_t result = events_.Wait(event, milliseconds);
  if (result == WAIT_FAILED) {
    Fail(EINVAL);
  }
  return result;
}

bool CommPosix::SetEvent(EventHandle event) { return events_.Set(event) || Fail(EINVAL); }

bool CommPosix::ResetEvent(EventHandle event) { return events_.Reset(event) || Fail(EINVAL); }

bool CommPosix::CloseEvent(EventHandle event) { return events_.Close(event) || Fail(EINVAL); }

void CommPosix::Sleep(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::uint32_t CommPosix::GetLastError() { return lastError; }

std::string CommPosix::FormatMessageA(std::uint32_t code) {
  if (code == ConsoleRefusedCode) return ConsoleRefusalText();
  return TrimSystemText(ErrnoText(static_cast<int>(code)));
}

std::uint32_t CommPosix::ErrorIoPending() const { return IoPendingCode; }

}  // namespace kup::platform::posix

namespace kup::platform {

Comm& SystemComm() {
  // Never destroyed: an event thread may still use it while the process ends.
  // NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the one backend
  static Comm& instance = *new posix::CommPosix;
  return instance;
}

}  // namespace kup::platform
