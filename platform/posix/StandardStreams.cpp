/*
 * Fills gaps among descriptors 0 to 2 and moves bytes through descriptors, starting again after a
 * signal; ReadInput and WriteStream also go on after short transfers.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/StandardStreams.h"

namespace kup::platform {

bool EnsureStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // Only EBADF means closed. With 0 and 2 closed, the loop fills 0 first, then 2.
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

// From 3 up, so the copy never lands on a standard descriptor that happens to be closed.
int DuplicateStream(int stream) { return fcntl(stream, F_DUPFD_CLOEXEC, 3); }

bool ReadInput(void* buffer, std::size_t size) {
  auto* bytes = static_cast<char*>(buffer);
  for (std::size_t done = 0; done < size;) {
    const long n = ReadStream(STDIN_FILENO, bytes + done, size - done);
    // Input that ends before size bytes is a failure too; what came so far stays in buffer.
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
