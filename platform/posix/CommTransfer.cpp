// The data: reads, writes that end when their bytes have left, their overlapped records, and
// the queues (their counts, their purge).
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>

#include "platform/posix/CommPosix.h"
#include "platform/posix/Drain.h"

namespace kup::platform::posix {

namespace {

// The bound of a write when the time-outs give none, and the most any write may take: the
// caller waits for a write 1000 ms on every system, even after a flow mode's 10 s time-out.
constexpr std::uint64_t DefaultWriteBoundMs = 1000;
constexpr std::uint64_t MaxWriteBoundMs = 1000;

}  // namespace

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
    failure = DrainOutput(port->calls, port->fd, port->baudRate, deadline);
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

}  // namespace kup::platform::posix
