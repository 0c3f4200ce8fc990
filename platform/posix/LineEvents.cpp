#include "platform/posix/LineEvents.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/WakeUp.h"

namespace kup::platform::posix {
namespace {

// How often the wait looks again at what poll() cannot tell: modem lines where the driver
// cannot wake us, a queue that still holds reported bytes, a transmit queue draining.
constexpr int SamplePeriodMs = 10;

// Where the modem watch wakes the wait, a change that comes just between two TIOCMIWAITs
// goes unseen by it: the counters are looked at this often all the same, so none is lost.
constexpr int WatchedSamplePeriodMs = 1000;

constexpr std::uint32_t ModemEvents = EV_CTS | EV_DSR | EV_RLSD | EV_RING | EV_BREAK;

// The modem events since the last sample. The counters see every change, however short;
// the lines alone only what is still changed at the sample. Both are looked at: a driver
// may change a line without counting it (QEMU's 16550 in loopback gives no delta bits),
// and that is a change all the same, seen at the latest at the next sample.
std::uint32_t SampleModemEvents(PortState& port) {
  std::uint32_t found = 0;
  LineCounts now;
  if (port.hasLineCounters && port.calls.Counters(port.fd, now) == 0) {
    const LineCounts& before = port.counts;
    if (now.cts != before.cts) found |= EV_CTS;
    if (now.dsr != before.dsr) found |= EV_DSR;
    if (now.dcd != before.dcd) found |= EV_RLSD;
    if (now.rng != before.rng) found |= EV_RING;
    if (now.brk != before.brk) found |= EV_BREAK;
    port.counts = now;
  }
  int lines = 0;
  if (port.hasModemLines && port.calls.ModemLines(port.fd, lines) == 0) {
    const int changed = lines ^ port.lines;
    if ((changed & TIOCM_CTS) != 0) found |= EV_CTS;
    if ((changed & TIOCM_DSR) != 0) found |= EV_DSR;
    if ((changed & TIOCM_CAR) != 0) found |= EV_RLSD;
    if ((changed & lines & TIOCM_RNG) != 0) found |= EV_RING;
    port.lines = lines;
  }
  return found;
}

// The shorter of two poll() time-outs, -1 being none.
int Sooner(int timeout, int periodMs) { return timeout < 0 ? periodMs : std::min(timeout, periodMs); }

}  // namespace

void ProbeModemLines(PortState& port) {
  int lines = 0;
  port.hasModemLines = port.calls.ModemLines(port.fd, lines) == 0;
  port.lines = port.hasModemLines ? lines : 0;
  LineCounts counts;
  port.hasLineCounters = port.calls.Counters(port.fd, counts) == 0;
  port.counts = port.hasLineCounters ? counts : LineCounts{};
}

int WaitLineEvents(PortState& port, std::uint32_t& events) {
  events = 0;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(port.mutex);
    if (port.closing) {
      return ECANCELED;
    }
    if (port.waiting) {
      return EBUSY;
    }
    if (port.mask == 0) {
      // Nothing could ever end it but a close: refused, as the Windows serial driver does.
      // A close that cleared the mask just before the event thread began its wait then
      // gets the thread back at once instead of waiting out its whole close wait.
      return EINVAL;
    }
    port.waiting = true;
    generation = port.maskGeneration;
  }
  // NOLINTNEXTLINE(cppcoreguidelines-special-member-functions): a guard of this scope, never copied
  struct Leave {
    PortState& port;
    ~Leave() {
      std::lock_guard lock(port.mutex);
      port.waiting = false;
    }
  } leave{port};

  for (;;) {
    std::uint32_t mask = 0;
    {
      std::lock_guard lock(port.mutex);
      if (port.closing) {
        return ECANCELED;
      }
      if (port.maskGeneration != generation) {
        return 0;  // the mask was set anew: the wait ends with no events, as on Windows
      }
      mask = port.mask;
    }

    int timeout = -1;
    short rxPoll = 0;
    if (mask != 0) {
      std::uint32_t found = 0;
      int queued = 0;
      std::uint64_t received = 0;
      {
        std::lock_guard rxLock(port.rxMutex);
        if (ioctl(port.fd, FIONREAD, &queued) != 0) {
          return errno;
        }
        received = port.bytesTaken + static_cast<std::uint64_t>(queued);
      }
      if ((mask & EV_RXCHAR) != 0) {
        if (received > port.rxReported) {
          found |= EV_RXCHAR;
        }
        port.rxReported = received;
        // Bytes already reported and still queued keep poll() readable: look at the
        // count now and then instead of spinning on POLLIN.
        if (queued == 0) {
          rxPoll = POLLIN;
        } else {
          timeout = Sooner(timeout, SamplePeriodMs);
        }
      } else if (received < port.rxReported) {
        port.rxReported = received;  // a purge lost bytes we had counted
      }
      if ((mask & EV_TXEMPTY) != 0 && port.txPending.exchange(false)) {
        int unsent = 0;
        if (const int code = port.calls.OutputQueue(port.fd, unsent); code != 0) {
          port.txPending = true;
          return code;
        }
        if (unsent == 0) {
          found |= EV_TXEMPTY;
        } else {
          port.txPending = true;
          timeout = Sooner(timeout, SamplePeriodMs);
        }
      }
      if ((mask & ModemEvents) != 0 && (port.hasModemLines || port.hasLineCounters)) {
        found |= SampleModemEvents(port);
        timeout = Sooner(timeout, port.modemWatch.Working() ? WatchedSamplePeriodMs : SamplePeriodMs);
        // A break comes with a zero byte: its arrival wakes the wait even without EV_RXCHAR.
        if (queued == 0) {
          rxPoll = POLLIN;
        }
      }
      found &= mask;
      if (found != 0) {
        events = found;
        return 0;
      }
    }

    pollfd fds[2] = {{port.fd, rxPoll, 0}, {port.wakeFd, POLLIN, 0}};
    if (poll(fds, 2, timeout) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      return EIO;
    }
    if ((fds[1].revents & POLLIN) != 0) {
      ClearWakeUp(port.wakeFd);
    }
  }
}

}  // namespace kup::platform::posix
