#include "platform/FileIdentity.h"

#include <sys/stat.h>

namespace kup::platform {

namespace {

std::string IdentityOf(const struct stat& status) {
  // Two nodes of one device have inodes of their own but one device number.
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
    return (S_ISCHR(status.st_mode) ? "char:" : "block:") + std::to_string(status.st_rdev);
  }
  return "file:" + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

}  // namespace

std::string FileIdentity(const std::string& path) {
  struct stat status = {};
  if (stat(path.c_str(), &status) != 0) return {};
  return IdentityOf(status);
}

std::string StreamIdentity(int stream) {
  struct stat status = {};
  if (fstat(stream, &status) != 0) return {};
  return IdentityOf(status);
}

}  // namespace kup::platform
