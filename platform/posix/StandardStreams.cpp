#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/StandardStreams.h"

namespace kup::platform {

int CaptureStandardStream(int stream) {
  // Our read end closes on exec; the write end is the stream itself, which programs we start
  // inherit on purpose.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  if (dup2(fds[1], stream) < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  close(fds[1]);
  return fds[0];
}

void ReleaseStandardStream(int stream) {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) {
    close(stream);
    return;
  }
  dup2(null, stream);
  close(null);
}

int DuplicateStream(int stream) { return fcntl(stream, F_DUPFD_CLOEXEC, 3); }

bool ReadInput(void* buffer, std::size_t size) {
  auto* bytes = static_cast<char*>(buffer);
  for (std::size_t done = 0; done < size;) {
    const long n = ReadStream(STDIN_FILENO, bytes + done, size - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

long ReadStream(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = read(fd, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

bool WriteStream(int fd, const std::string& data) {
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void CloseStream(int fd) {
  if (fd >= 0) close(fd);
}

}  // namespace kup::platform
