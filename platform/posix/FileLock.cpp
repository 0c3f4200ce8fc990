#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/ErrnoText.h"

namespace kup::platform {

std::optional<FileLock> FileLock::Take(const std::string& path, std::chrono::milliseconds wait, std::string& error) {
  // Without blocking and without a terminal: whatever someone put in the lock file's place is
  // looked at, never waited on.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0666);
  if (fd < 0) {
    error = path + ": " + ErrnoText(errno);
    return std::nullopt;
  }
  FileLock lock(fd);
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    error = path + ": " + ErrnoText(errno);
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    error = path + ": not a regular file";
    return std::nullopt;
  }
  // Polled rather than blocked on, so that a holder that never lets go costs a bounded wait.
  const auto end = std::chrono::steady_clock::now() + wait;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      error = path + ": " + ErrnoText(errno);
      return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= end) {
      error = path + ": locked by another program";
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return lock;
}

FileLock::~FileLock() {
  // Closing the descriptor lets go of the lock.
  if (handle_ != None) close(static_cast<int>(handle_));
}

}  // namespace kup::platform
