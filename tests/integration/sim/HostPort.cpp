/*
 * Moves bytes over a raw serial line through a non-blocking descriptor: each transfer tries the
 * system call first and polls only on EAGAIN. Any other failure sets gone_, which is never
 * cleared, so later reads and writes return at once. A closed port, with fd_ at -1, behaves the
 * same way.
 */
#include "tests/integration/sim/HostPort.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kup::sim::test {

HostPort::HostPort(const std::string& path) {
  fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("open " + path + ": " + std::strerror(errno));
  termios tio{};
  tcgetattr(fd_, &tio);
  cfmakeraw(&tio);
  // cfmakeraw has already chosen eight data bits without parity; CLOCAL ignores the modem control
  // lines.
  tio.c_cflag |= CSTOPB | CLOCAL | CREAD;
  cfsetispeed(&tio, B9600);
  cfsetospeed(&tio, B9600);
  tcsetattr(fd_, TCSANOW, &tio);
}

HostPort::~HostPort() { Close(); }

void HostPort::EmptyQueues() { tcflush(fd_, TCIOFLUSH); }

void HostPort::Close() {
  if (fd_ >= 0) close(fd_);
  // Lets the destructor run after an explicit Close without closing the descriptor twice.
  fd_ = -1;
}

void HostPort::Write(std::string_view text) {
  while (!text.empty() && fd_ >= 0 && !gone_) {
    const ssize_t n = write(fd_, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(std::size_t(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd_, POLLOUT, 0};
      // A time-out only leads to another try, so a stalled line holds Write here; WriteSome gives
      // up instead.
      poll(&p, 1, 1000);
    } else {
      gone_ = true;
    }
  }
}

std::size_t HostPort::WriteSome(std::string_view text, std::chrono::milliseconds stall) {
  std::size_t written = 0;
  while (written < text.size() && fd_ >= 0 && !gone_) {
    const ssize_t n = write(fd_, text.data() + written, text.size() - written);
    if (n > 0) {
      written += std::size_t(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd_, POLLOUT, 0};
      // The stall limit starts afresh at each poll, so it bounds one pause, not the whole call.
      if (poll(&p, 1, int(stall.count())) == 0) break;
    } else {
      gone_ = true;
    }
  }
  return written;
}

std::optional<std::uint8_t> HostPort::Read(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (fd_ >= 0 && !gone_) {
    std::uint8_t byte = 0;
    const ssize_t n = read(fd_, &byte, 1);
    if (n == 1) return byte;
    if (n == 0 || errno != EAGAIN) {
      gone_ = true;  // EIO: the other end closed
      break;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Checked after the read, so a zero limit still takes a byte already queued.
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    // The cast rounds down: with 4.7 ms left it gives 4, and polling for 5 reaches the deadline in
    // one wait.
    poll(&p, 1, int(left.count()) + 1);
  }
  return std::nullopt;
}

}  // namespace kup::sim::test
