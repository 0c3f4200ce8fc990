#include "tools/kup-sim/DeviceLine.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "platform/ErrnoText.h"
#include "platform/posix/ConsoleGuard.h"

namespace kup::sim {
namespace {

constexpr auto SamplePeriod = std::chrono::milliseconds(20);

// Takes the error from errno, so it must follow the failed call directly or errno must be set
// first, as for ENOTTY below.
[[noreturn]] void Fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

DeviceLine::DeviceLine(std::string path) : path_(std::move(path)) {
  // The console or a login's terminal is never opened: its settings would be ours and a
  // login's input the host's records. Decided from the device number, before any open.
  struct stat info {};
  if (stat(path_.c_str(), &info) == 0 && S_ISCHR(info.st_mode)) {
    const std::string refusal = platform::posix::ConsoleRefusal(info.st_rdev, path_);
    if (!refusal.empty())
      throw std::runtime_error(refusal.substr(0, refusal.find(", never a port")) + ", never a line");
  }
  fd_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) Fail(path_);
  if (!isatty(fd_)) {
    close(fd_);
    fd_ = -1;
    errno = ENOTTY;
    Fail(path_);
  }
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0 || ioctl(fd_, TIOCEXCL) != 0) Fail(path_ + " is in use");

  termios tio{};
  if (tcgetattr(fd_, &tio) != 0) Fail("tcgetattr " + path_);
  cfmakeraw(&tio);
  // A break must reach us as data (\377 \0 \0), never as a signal or a flush.
  tio.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | IGNPAR | ISTRIP | IXON | IXOFF | IXANY);
  tio.c_iflag |= PARMRK | INPCK;
  tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | CRTSCTS);
  tio.c_cflag |= CS8 | CSTOPB | CREAD | CLOCAL;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, B9600);
  cfsetospeed(&tio, B9600);
  if (tcsetattr(fd_, TCSANOW, &tio) != 0) Fail("tcsetattr " + path_);
  tcflush(fd_, TCIOFLUSH);

  serial_icounter_struct counts{};
  countsBreaks_ = ioctl(fd_, TIOCGICOUNT, &counts) == 0;
  lastBrk_ = counts.brk;
  int lines = 0;
  readsModem_ = ioctl(fd_, TIOCMGET, &lines) == 0;
  dsrSeen_ = readsModem_ && (lines & TIOCM_DSR) != 0;
}

DeviceLine::~DeviceLine() { Drop(); }

void DeviceLine::Drop() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void DeviceLine::Prepare(std::vector<pollfd>& fds, bool wantInput, bool wantOutput) {
  if (fd_ < 0) return;
  // Always ask for input: a break and a dead port show up there.
  (void)wantInput;
  fds.push_back({fd_, short(POLLIN | (wantOutput ? POLLOUT : 0)), 0});
}

// Neither the break counter nor DSR wakes a poll, so they are looked at on a timer, if the port
// has either.
std::optional<Clock::time_point> DeviceLine::NextSample() const {
  if (fd_ < 0 || (!countsBreaks_ && !readsModem_)) return std::nullopt;
  return lastSample_ + SamplePeriod;
}

void DeviceLine::Sample(LineEvents& events, Clock::time_point now) {
  lastSample_ = now;
  if (countsBreaks_) {
    serial_icounter_struct counts{};
    if (ioctl(fd_, TIOCGICOUNT, &counts) == 0) {
      // A count going from 3 to 5 adds two breaks. When the ioctl fails lastBrk_ stays, so the
      // next good sample catches up.
      events.breaks += counts.brk - lastBrk_;
      lastBrk_ = counts.brk;
    }
  }
  if (readsModem_) {
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) == 0) {
      const bool dsr = (lines & TIOCM_DSR) != 0;
      if (dsrSeen_ && !dsr) events.hostClosed = true;
      dsrSeen_ = dsr;
    }
  }
}

void DeviceLine::Service(std::span<const pollfd> fds, std::vector<std::uint8_t>& input, LineEvents& events,
                         Clock::time_point now) {
  if (fd_ < 0) return;
  for (const pollfd& p : fds) {
    if (p.fd != fd_) continue;
    if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      events.gone = true;
      events.error = path_ + ": the port failed (unplugged?)";
      return;
    }
    if ((p.revents & POLLIN) != 0) {
      std::uint8_t buffer[512];
      // Reads until the port is drained. Only an empty first read is suspicious, since poll had
      // promised data; after some bytes it just means the end.
      for (bool first = true;; first = false) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n > 0) {
          const auto counts = marks_.Decode(std::span<const std::uint8_t>(buffer, std::size_t(n)), input);
          // The break counter, where the port has one, already tells of each break.
          if (!countsBreaks_) events.breaks += counts.breaks;
          events.lineErrors += counts.errors;
          continue;
        }
        // With VMIN 0 a drained port reads 0 bytes; so does a USB adapter pulled out right after
        // poll called it readable, which the next call on it then confirms with EIO.
        termios probe{};
        if ((n < 0 && errno != EAGAIN) || (n == 0 && first && tcgetattr(fd_, &probe) != 0)) {
          events.gone = true;
          events.error = path_ + ": " + platform::ErrnoText(errno);
        }
        break;
      }
    }
  }
  if (NextSample() && now >= *NextSample()) Sample(events, now);
}

// May take fewer bytes than given, and gives 0 for a full buffer and a failed port alike; it is
// Service that reports a failure.
std::size_t DeviceLine::Write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return 0;
  const ssize_t n = write(fd_, bytes.data(), bytes.size());
  return n > 0 ? std::size_t(n) : 0;
}

}  // namespace kup::sim
