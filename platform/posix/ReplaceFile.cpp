#include "platform/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/ErrnoText.h"

namespace kup::platform {

namespace {

using Step = ReplaceResult::Step;

bool WriteWhole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return false;
    if (wrote == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename is in the folder's entries: flushed, it outlives a crash too. A file system that
// cannot flush a folder (EINVAL) keeps nothing more to flush.
int SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int code = 0;
  while (fsync(fd) != 0) {
    if (errno == EINTR) continue;
    if (errno != EINVAL && errno != ENOTSUP) code = errno;
    break;
  }
  close(fd);
  return code;
}

}  // namespace

ReplaceResult ReplaceFileDurably(const std::string& path, std::string_view bytes) {
  // A name nothing has: O_EXCL makes it ours, and follows no link someone left under it.
  std::random_device random;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
    temporary = path + ".new" + std::to_string(random() % 1000000);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return {Step::Create, ErrnoText(errno)};

  struct stat old {};
  const bool keepMode = stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  bool done = (!keepMode || fchmod(fd, old.st_mode & 07777) == 0) && WriteWhole(fd, bytes) && fsync(fd) == 0;
  int code = done ? 0 : errno;
  if (close(fd) != 0 && done) {
    done = false;
    code = errno;
  }
  if (done && rename(temporary.c_str(), path.c_str()) != 0) {
    done = false;
    code = errno;
  }
  if (!done) {
    unlink(temporary.c_str());
    return {Step::Write, ErrnoText(code)};
  }
  if (const int synced = SyncFolder(FolderOf(path)); synced != 0) return {Step::Write, ErrnoText(synced)};
  return {};
}

}  // namespace kup::platform
