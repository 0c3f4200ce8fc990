/*
 * Opens a terminal device by path and moves bytes over it with blocking calls. The constructor
 * sets up the descriptor and line settings that the other methods use, so callers check Open()
 * first.
 */
#include "FloorLine.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kup::bench {

FloorLine::FloorLine(const std::string& path) {
  fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = path + ": " + std::strerror(errno);
    return;
  }
  termios t{};
  if (tcgetattr(fd_, &t) != 0) {
    error_ = path + ": " + std::strerror(errno);
    close(fd_);
    fd_ = -1;
    return;
  }
  cfmakeraw(&t);
  // cfmakeraw already gives eight bits without parity; CSTOPB adds the second stop bit, and CLOCAL
  // ignores the modem control lines.
  t.c_cflag |= CLOCAL | CREAD | CSTOPB;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  tcsetattr(fd_, TCSANOW, &t);
}

FloorLine::~FloorLine() {
  if (fd_ >= 0) close(fd_);
}

void FloorLine::SetBreak(bool on) { ioctl(fd_, on ? TIOCSBRK : TIOCCBRK); }

bool FloorLine::Write(std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = write(fd_, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    // A write may take only part of the text, so the loop drops what went out and sends the rest.
    if (put <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

std::optional<std::uint8_t> FloorLine::ReadByte(std::chrono::milliseconds bound) {
  pollfd p{fd_, POLLIN, 0};
  for (;;) {
    const int ready = poll(&p, 1, static_cast<int>(bound.count()));
    if (ready < 0 && errno == EINTR) continue;
    // poll returns 0 at the time-out, and reports a hang-up or error in revents although only
    // POLLIN was asked for.
    if (ready <= 0 || (p.revents & POLLIN) == 0) return std::nullopt;
    std::uint8_t byte = 0;
    const ssize_t got = read(fd_, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1) return std::nullopt;
    return byte;
  }
}

}  // namespace kup::bench
