// This process's descriptors as Linux's /proc lists them.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/OpenDescriptors.h"

namespace kup::platform {

// Lists the open descriptors in ascending order, each with what its /proc link points to; empty
// when /proc cannot be read.
std::vector<OpenDescriptor> OpenDescriptors() {
  std::vector<OpenDescriptor> open;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return open;
  // The listing's own descriptor is not one of the program's.
  const int own = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long number = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", which hold no number, and the descriptor that opendir itself opened.
    if (end == entry->d_name || *end != '\0' || number == own) continue;
    char target[PATH_MAX];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    // readlink adds no terminating zero, so the string is built from the length; a link that
    // cannot be read shows as "?".
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    open.push_back(
        {static_cast<int>(number), length < 0 ? std::string("?") : std::string(target, std::size_t(length))});
  }
  closedir(dir);
  std::sort(open.begin(), open.end(),
            [](const OpenDescriptor& a, const OpenDescriptor& b) { return a.number < b.number; });
  return open;
}

}  // namespace kup::platform
