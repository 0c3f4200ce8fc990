/*
 * Tests beforehand whether a dump file can be written, and writes it whole later; both functions
 * return false with the system's text in the error argument.
 */
#include "tools/kup-sim/Dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/ErrnoText.h"

namespace kup::sim {

bool DumpWritable(const std::string& path, std::string& error) {
  // A file made only to try is removed again; one that was there is opened, not truncated.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    close(fd);
    unlink(path.c_str());
    return true;
  }
  // O_NONBLOCK keeps a FIFO without a reader from blocking the open: it fails instead.
  if (errno == EEXIST) fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = platform::ErrnoText(errno);
    return false;
  }
  close(fd);
  return true;
}

bool WriteDump(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  const bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Saved before fclose can change errno. Buffered bytes may reach the disk only in fclose, so its
  // failure counts as a failed write too.
  const int writeError = errno;
  if (file != nullptr && std::fclose(file) != 0) {
    error = platform::ErrnoText(errno);
    return false;
  }
  if (!written) {
    error = platform::ErrnoText(writeError);
    return false;
  }
  return true;
}

}  // namespace kup::sim
