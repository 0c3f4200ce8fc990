// The serial calls on termios. A handle is the tty's file descriptor; reads and writes are
// synchronous and never left pending (a write ends when its bytes have left the line), and
// line events come from poll() on the tty and a wake-up that SetCommMask and CloseHandle use
// to end a wait.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/Comm.h"
#include "platform/PortNames.h"
#include "platform/System.h"
#include "platform/posix/Drain.h"
#include "platform/posix/Events.h"
#include "platform/posix/LineEvents.h"
#include "platform/posix/LineSpeed.h"
#include "platform/posix/Port.h"
#include "platform/posix/Termios.h"
#include "platform/posix/TtyCalls.h"
#include "platform/posix/WakeUp.h"

namespace kup::platform {
namespace {

using posix::PortState;
using posix::PortUse;

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): each thread's own
thread_local std::uint32_t lastError = 0;

// Never an errno value: this backend completes every transfer at once.
constexpr std::uint32_t IoPendingCode = 997;

// The bound of a write when the time-outs give none, and the most any write may take: the
// caller waits for a write 1000 ms on every system, even after a flow mode's 10 s time-out.
constexpr std::uint64_t DefaultWriteBoundMs = 1000;
constexpr std::uint64_t MaxWriteBoundMs = 1000;

bool Fail(int code) {
  lastError = static_cast<std::uint32_t>(code);
  return false;
}

class CommPosix final : public Comm {
 public:
  Handle CreateFileA(const std::string& portName) override;
  bool SetupComm(Handle h, std::uint32_t inQueue, std::uint32_t outQueue) override;
  bool SetCommState(Handle h, const Dcb& dcb) override;
  bool SetCommTimeouts(Handle h, const CommTimeouts& timeouts) override;
  bool SetCommMask(Handle h, std::uint32_t mask) override;
  bool WaitCommEvent(Handle h, std::uint32_t& mask) override;
  bool EscapeCommFunction(Handle h, std::uint32_t function) override;
  bool SetCommBreak(Handle h) override;
  bool ClearCommBreak(Handle h) override;
  bool PurgeComm(Handle h, std::uint32_t flags) override;
  bool ClearCommError(Handle h, std::uint32_t& errors, ComStat& stat) override;
  bool GetCommModemStatus(Handle h, std::uint32_t& status) override;
  bool ReadFile(Handle h, void* buffer, std::uint32_t count, std::uint32_t& transferred, Overlapped& ov) override;
  bool WriteFile(Handle h, const void* buffer, std::uint32_t count, std::uint32_t& transferred,
                 Overlapped& ov) override;
  bool GetOverlappedResult(Handle h, Overlapped& ov, std::uint32_t& transferred) override;
  bool CancelIo(Handle h, Overlapped& ov) override;
  bool CloseHandle(Handle h) override;

  EventHandle CreateEventA(bool manualReset, bool initialState) override;
  std::uint32_t WaitForSingleObject(EventHandle event, std::uint32_t milliseconds) override;
  bool SetEvent(EventHandle event) override;
  bool ResetEvent(EventHandle event) override;
  bool CloseEvent(EventHandle event) override;

  void Sleep(std::uint32_t milliseconds) override;
  std::uint32_t GetLastError() override;
  std::string FormatMessageA(std::uint32_t code) override;
  std::uint32_t ErrorIoPending() const override;
  std::uint32_t ErrorTimeout() const override { return ETIMEDOUT; }

 private:
  // The port behind h, or an empty use with EBADF as the last error.
  PortUse Use(Handle h);
  // The start of ReadFile and WriteFile: nothing transferred yet, the transfer's event reset
  // until it completes, and the port behind h.
  PortUse BeginTransfer(Handle h, Overlapped& ov, std::uint32_t& transferred);
  // Sets the transfer's event and counts as a completed request does on Windows.
  void Complete(Overlapped& ov, std::uint32_t transferred);
  bool Ioctl(Handle h, unsigned long request, int* argument = nullptr);

  posix::PortTable ports_;
  posix::EventTable events_;
};

PortUse CommPosix::Use(Handle h) {
  PortUse use = ports_.Use(h);
  if (!use) {
    lastError = EBADF;
  }
  return use;
}

PortUse CommPosix::BeginTransfer(Handle h, Overlapped& ov, std::uint32_t& transferred) {
  transferred = 0;
  if (ov.hEvent != 0) {
    events_.Reset(ov.hEvent);
  }
  return Use(h);
}

void CommPosix::Complete(Overlapped& ov, std::uint32_t transferred) {
  ov.Internal = 0;
  ov.InternalHigh = transferred;
  if (ov.hEvent != 0) {
    events_.Set(ov.hEvent);
  }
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
  if (const int code = posix::SetRawMode(fd); code != 0) {
    return restoreAndRefuse(code);
  }
  // Empty queues, as a Windows port starts: what the device sent while nobody listened
  // (a run cancelled before, a device powered up early) must not answer this run.
  if (tcflush(fd, TCIOFLUSH) != 0) {
    return restoreAndRefuse(errno);
  }
  const int wakeFd = posix::OpenWakeUp();
  if (wakeFd < 0) {
    return restoreAndRefuse(errno);
  }
  auto state = std::make_shared<PortState>(fd, wakeFd, posix::CurrentTtyCalls(), saved);
  std::uint32_t rate = 0;
  state->baudRate = posix::ReadLineSpeed(fd, rate) == 0 ? rate : 0;
  posix::ProbeModemLines(*state);
  if (state->hasLineCounters) {
    state->modemWatch.Start(state->calls, fd, [wakeFd] { posix::SignalWakeUp(wakeFd); });
  }
  ports_.Add(fd, std::move(state));
  return fd;
}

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
  if (const int code = posix::ApplyDcb(port->fd, dcb); code != 0) {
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
  mask = 0;
  const PortUse port = Use(h);
  if (!port) {
    return false;
  }
  if (const int code = posix::WaitLineEvents(*port, mask); code != 0) {
    return Fail(code);
  }
  return true;
}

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

bool CommPosix::SetCommBreak(Handle h) { return Ioctl(h, TIOCSBRK); }

bool CommPosix::ClearCommBreak(Handle h) { return Ioctl(h, TIOCCBRK); }

bool CommPosix::PurgeComm(Handle h, std::uint32_t flags) {
  constexpr std::uint32_t known = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
  if ((flags & ~known) != 0) {
    return Fail(EINVAL);
  }
  const PortUse port = Use(h);
  if (!port) {
    return false;
  }
  // Nothing is ever pending, so the two aborts have nothing to do.
  if ((flags & PURGE_TXCLEAR) != 0 && tcflush(port->fd, TCOFLUSH) != 0) {
    return Fail(errno);
  }
  if ((flags & PURGE_RXCLEAR) != 0) {
    std::lock_guard rxLock(port->rxMutex);
    int queued = 0;
    if (ioctl(port->fd, FIONREAD, &queued) != 0) {
      queued = 0;
    }
    if (tcflush(port->fd, TCIFLUSH) != 0) {
      return Fail(errno);
    }
    port->marked.Reset();
    port->bytesTaken += static_cast<std::uint64_t>(queued);  // the line-event wait counts them as taken
  }
  return true;
}

bool CommPosix::ClearCommError(Handle h, std::uint32_t& errors, ComStat& stat) {
  const PortUse port = Use(h);
  if (!port) {
    return false;
  }
  int queued = 0;
  int unsent = 0;
  if (ioctl(port->fd, FIONREAD, &queued) != 0) {
    return Fail(errno);
  }
  if (const int code = port->calls.OutputQueue(port->fd, unsent); code != 0) {
    return Fail(code);
  }
  {
    std::lock_guard rxLock(port->rxMutex);
    errors = port->marked.TakeErrors();
  }
  stat.Flags = 0;
  stat.cbInQue = static_cast<std::uint32_t>(queued);
  stat.cbOutQue = static_cast<std::uint32_t>(unsent);
  return true;
}

bool CommPosix::GetCommModemStatus(Handle h, std::uint32_t& status) {
  const PortUse port = Use(h);
  if (!port) {
    return false;
  }
  int lines = 0;
  if (const int code = port->calls.ModemLines(port->fd, lines); code != 0) {
    return Fail(code);  // a pty has no modem lines: ENOTTY, once per call, never retried here
  }
  status = 0;
  if ((lines & TIOCM_CTS) != 0) status |= MS_CTS_ON;
  if ((lines & TIOCM_DSR) != 0) status |= MS_DSR_ON;
  if ((lines & TIOCM_RNG) != 0) status |= MS_RING_ON;
  if ((lines & TIOCM_CAR) != 0) status |= MS_RLSD_ON;
  return true;
}

bool CommPosix::ReadFile(Handle h, void* buffer, std::uint32_t count, std::uint32_t& transferred, Overlapped& ov) {
  const PortUse port = BeginTransfer(h, ov, transferred);
  if (!port) {
    return false;
  }
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::uint32_t got = 0;
  int failure = 0;
  {
    std::lock_guard rxLock(port->rxMutex);
    while (got < count) {
      const ssize_t n = port->calls.Read(port->fd, bytes + got, count - got);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        failure = errno;
      }
      if (n <= 0) {
        break;
      }
      port->bytesTaken += static_cast<std::uint64_t>(n);
      const std::size_t kept = port->inputMarked ? port->marked.Decode(bytes + got, static_cast<std::size_t>(n))
                                                 : static_cast<std::size_t>(n);
      got += static_cast<std::uint32_t>(kept);
      if (kept == static_cast<std::size_t>(n)) {
        break;  // the read gave what was there; only marks make room for more
      }
    }
  }
  if (failure != 0 && got == 0) {
    return Fail(failure);  // bytes already read are delivered; the next read meets the failure
  }
  if (got == 0 && count != 0) {
    // With VMIN=0 an empty read is also what a vanished device gives: ask poll which it is.
    pollfd fds{port->fd, POLLIN, 0};
    if (poll(&fds, 1, 0) > 0 && (fds.revents & (POLLHUP | POLLERR)) != 0) {
      return Fail(EIO);
    }
  }
  transferred = got;
  Complete(ov, transferred);
  return true;
}

bool CommPosix::WriteFile(Handle h, const void* buffer, std::uint32_t count, std::uint32_t& transferred,
                          Overlapped& ov) {
  const PortUse port = BeginTransfer(h, ov, transferred);
  if (!port) {
    return false;
  }
  std::uint64_t boundMs = 0;
  {
    std::lock_guard lock(port->mutex);
    boundMs = std::uint64_t{port->timeouts.WriteTotalTimeoutConstant} +
              std::uint64_t{port->timeouts.WriteTotalTimeoutMultiplier} * count;
  }
  if (boundMs == 0) {
    boundMs = DefaultWriteBoundMs;
  }
  boundMs = std::min(boundMs, MaxWriteBoundMs);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  std::uint32_t written = 0;
  int failure = 0;
  while (written < count) {
    const ssize_t put = write(port->fd, bytes + written, count - written);
    if (put > 0) {
      written += static_cast<std::uint32_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      failure = errno;
      break;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      failure = ETIMEDOUT;
      break;
    }
    pollfd fds{port->fd, POLLOUT, 0};
    if (poll(&fds, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000))) < 0 && errno != EINTR) {
      failure = errno;
      break;
    }
    if ((fds.revents & (POLLHUP | POLLERR)) != 0) {
      failure = EIO;
      break;
    }
  }
  if (failure == 0 && written > 0) {
    // Complete only once the bytes have left: the reply wait starts its clock at our return.
    failure = posix::DrainOutput(port->calls, port->fd, port->baudRate, deadline);
  }
  transferred = written;
  if (written > 0) {
    port->txPending = true;
    port->Wake();  // a wait for EV_TXEMPTY has to look at the output queue again
  }
  if (failure != 0) {
    return Fail(failure);
  }
  Complete(ov, transferred);
  return true;
}

bool CommPosix::GetOverlappedResult(Handle h, Overlapped& ov, std::uint32_t& transferred) {
  // Transfers complete inside ReadFile and WriteFile: the record holds their count.
  if (!Use(h)) return false;
  transferred = static_cast<std::uint32_t>(ov.InternalHigh);
  return true;
}

bool CommPosix::CancelIo(Handle h, Overlapped&) {
  // Nothing is ever left in progress.
  return static_cast<bool>(Use(h));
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

EventHandle CommPosix::CreateEventA(bool manualReset, bool initialState) {
  return events_.Create(manualReset, initialState);
}

std::uint32_t CommPosix::WaitForSingleObject(EventHandle event, std::uint32_t milliseconds) {
  const std::uint32_t result = events_.Wait(event, milliseconds);
  if (result == WAIT_FAILED) {
    lastError = EINVAL;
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

std::string CommPosix::FormatMessageA(std::uint32_t code) { return TrimSystemText(ErrnoText(static_cast<int>(code))); }

std::uint32_t CommPosix::ErrorIoPending() const { return IoPendingCode; }

}  // namespace

Comm& SystemComm() {
  // Never destroyed: an event thread may still use it while the process ends.
  // NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the one backend
  static Comm& instance = *new CommPosix;
  return instance;
}

}  // namespace kup::platform
