#include "platform/AppendLine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Comm.h"

namespace kup::platform {

namespace {

std::string SystemText(int code) { return SystemComm().FormatMessageA(static_cast<std::uint32_t>(code)); }

}  // namespace

bool AppendLine(const std::string& path, const std::string& line, std::string& error) {
  // 0666 less the umask, as any file a program makes; never inherited by a child.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    error = SystemText(errno);
    return false;
  }
  ssize_t written;
  do {
    written = write(fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  const int writeError = errno;
  // A network file system may tell of a failed write only at the close.
  const bool closed = close(fd) == 0;
  const int closeError = errno;
  if (written < 0) {
    error = SystemText(writeError);
    return false;
  }
  if (static_cast<std::size_t>(written) != line.size()) {
    // A second write could land after another process's line: better none than a torn one.
    error = "only " + std::to_string(written) + " of " + std::to_string(line.size()) + " bytes written";
    return false;
  }
  if (!closed) {
    error = SystemText(closeError);
    return false;
  }
  return true;
}

}  // namespace kup::platform
