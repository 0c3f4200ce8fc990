#pragma once
// The file descriptors this process holds open, to find those a run leaves behind.
#include <string>
#include <vector>

namespace kup::platform {

// One open file descriptor of this process and what it refers to ("/dev/pts/3",
// "anon_inode:[eventfd]").
struct OpenDescriptor {
  int number;
  std::string target;
  bool operator==(const OpenDescriptor&) const = default;
};

// This process's open file descriptors, ascending; empty where the system cannot tell.
std::vector<OpenDescriptor> OpenDescriptors();

}  // namespace kup::platform
