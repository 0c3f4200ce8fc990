// The system services any POSIX system offers; what needs /proc or /sys is the OS leaf's
// (linux/System.cpp).
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/System.h"

namespace kup::platform {

namespace {

// strerror_r comes in two flavours; both end up here.
[[maybe_unused]] const char* MessageOf(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }
[[maybe_unused]] const char* MessageOf(const char* result, const char*) { return result; }

}  // namespace

std::string ErrnoText(int code) {
  char buffer[512] = {};
  const char* text = MessageOf(strerror_r(code, buffer, sizeof buffer), buffer);
  return text != nullptr ? text : "Unknown error " + std::to_string(code);
}

bool EnsureStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower ones are open by now, so the lowest free number is this one.
    const int opened = open("/dev/null", O_RDWR);
    if (opened != fd) {
      if (opened >= 0) close(opened);
      return false;
    }
  }
  return true;
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool StderrTakesCursorMoves() { return StderrIsTerminal() && TermTakesCursorMoves(std::getenv("TERM")); }

bool TermTakesCursorMoves(const char* term) {
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

std::optional<TerminalSize> StderrTerminalSize() {
  winsize size{};
  // A serial console or a terminal that was never told its size says 0 by 0.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return std::nullopt;
  return TerminalSize{size.ws_row, size.ws_col};
}

bool IsPermissionDenied(std::uint32_t code) { return code == EACCES || code == EPERM; }

std::string HostName() {
  char name[256] = {};
  // The name may be cut short without its end; the last byte stays the end.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace kup::platform
