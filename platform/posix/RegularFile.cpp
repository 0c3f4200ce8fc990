#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ErrnoText.h"

namespace kup::platform {

namespace {

using Fault = RegularFileRead::Fault;

RegularFileRead Failed(Fault fault, std::string error) { return {fault, {}, std::move(error)}; }

// What a file that is not a regular one is, for the one line that says so.
RegularFileRead NotRegular(mode_t mode) {
  const char* what = S_ISDIR(mode)    ? "a folder"
                     : S_ISFIFO(mode) ? "a FIFO"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "something else";
  return Failed(Fault::NotRegular, std::string(what) + ", not a regular file");
}

RegularFileRead FromErrno(int code) {
  return code == ENOENT || code == ENOTDIR ? Failed(Fault::Missing, {}) : Failed(Fault::Unreadable, ErrnoText(code));
}

bool TooLarge(const struct stat& info, std::size_t limit) {
  return static_cast<unsigned long long>(info.st_size) > limit;
}

}  // namespace

RegularFileRead ReadRegularFile(const std::string& path, std::size_t limit) {
  // Looked at before the open, so that a terminal in the file's place is never opened; and
  // again on the descriptor, for what was swapped in between. The open waits on nothing.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return FromErrno(errno);
  if (!S_ISREG(info.st_mode)) return NotRegular(info.st_mode);
  if (TooLarge(info, limit)) return Failed(Fault::TooLarge, "larger than " + std::to_string(limit) + " bytes");
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno);
  RegularFileRead read;
  if (fstat(fd, &info) != 0) {
    read = Failed(Fault::Unreadable, ErrnoText(errno));
  } else if (!S_ISREG(info.st_mode)) {
    read = NotRegular(info.st_mode);
  }
  char buffer[4096];
  while (read.fault == Fault::None) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      read = Failed(Fault::Unreadable, ErrnoText(errno));
    } else if (got == 0) {
      break;
    } else if (read.text.size() + static_cast<std::size_t>(got) > limit) {
      read = Failed(Fault::TooLarge, "larger than " + std::to_string(limit) + " bytes");
    } else {
      read.text.append(buffer, static_cast<std::size_t>(got));
    }
  }
  close(fd);
  return read;
}

}  // namespace kup::platform
