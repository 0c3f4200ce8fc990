#include "platform/AppendFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/Comm.h"

namespace kup::platform {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Another writer holds its lock for one write only.
constexpr auto LockBound = 10s;

std::string SystemText(int code) { return SystemComm().FormatMessageA(static_cast<std::uint32_t>(code)); }

bool Cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

// The file's lock, shared with every other kup-flash writing to it, so that a line cut short
// is cut back before anyone else appends behind it. Another writer holds it for one write:
// a cancel does not end this wait, which would lose a line that is ready.
bool Lock(int fd, std::string& error) {
  const auto end = Clock::now() + LockBound;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      // A file system without locks: appends are still whole, only a cut-back could race.
      if (errno == ENOLCK || errno == EOPNOTSUPP) return true;
      error = SystemText(errno);
      return false;
    }
    if (Clock::now() >= end) {
      error = "another writer holds the file";
      return false;
    }
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Waits until fd takes bytes again; false (error set) on a cancel or at end.
bool AwaitWritable(int fd, Clock::time_point end, const std::atomic<bool>* cancel, std::string& error) {
  while (!Cancelled(cancel) && Clock::now() < end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd entry = {fd, POLLOUT, 0};
    const int ready = poll(&entry, 1, static_cast<int>(std::min<long long>(left + 1, 100)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) {
      error = SystemText(errno);
      return false;
    }
  }
  error = Cancelled(cancel) ? "cancelled" : "its reader takes nothing";
  return false;
}

// One write of the whole line, waiting while the reader is full; the bytes written.
ssize_t WriteOnce(int fd, const std::string& line, std::chrono::milliseconds readerBound,
                  const std::atomic<bool>* cancel, std::string& error) {
  const auto end = Clock::now() + readerBound;
  for (;;) {
    const ssize_t written = write(fd, line.data(), line.size());
    if (written >= 0) return written;
    if (errno == EINTR && !Cancelled(cancel)) continue;
    if (errno != EAGAIN && errno != EINTR) {
      error = SystemText(errno);
      return -1;
    }
    if (!AwaitWritable(fd, end, cancel, error)) return -1;
  }
}

}  // namespace

AppendFile::~AppendFile() {
  std::string ignored;
  (void)Close(ignored);
}

bool AppendFile::Open(const std::string& path, std::string& error) {
  std::string ignored;
  (void)Close(ignored);
  // Without O_NONBLOCK a FIFO that nobody reads would hold the open for good (ENXIO instead).
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    error = errno == ENXIO ? "nobody reads it" : SystemText(errno);
    return false;
  }
  handle_ = fd;
  return true;
}

bool AppendFile::Append(const std::string& line, std::chrono::milliseconds readerBound, std::string& error,
                        const std::atomic<bool>* cancel) {
  if (!IsOpen()) {
    error = "not open";
    return false;
  }
  const int fd = static_cast<int>(handle_);
  struct stat status = {};
  const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (regular && !Lock(fd, error)) return false;
  // With the lock held, our write lands at this end, and nobody else's behind it.
  const off_t before = regular ? lseek(fd, 0, SEEK_END) : 0;
  const ssize_t written = WriteOnce(fd, line, readerBound, cancel, error);
  const bool whole = written == static_cast<ssize_t>(line.size());
  if (written >= 0 && !whole) {
    // A second write could land after another process's line: better none than a torn one.
    error = "only " + std::to_string(written) + " of " + std::to_string(line.size()) + " bytes written";
    if (regular && written > 0 && ftruncate(fd, before) != 0) error += " (and not cut back: " + SystemText(errno) + ")";
  }
  if (regular) flock(fd, LOCK_UN);
  return whole;
}

bool AppendFile::Close(std::string& error) {
  if (!IsOpen()) return true;
  const int fd = static_cast<int>(handle_);
  handle_ = Closed;
  if (close(fd) == 0) return true;
  error = SystemText(errno);
  return false;
}

}  // namespace kup::platform
