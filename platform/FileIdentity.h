#pragma once
// Which file or device a path stands for, so that two spellings of one thing (a symlink, a
// second device node, "./x" and "x") are known as one.
#include <string>

namespace kup::platform {

// A key equal for two paths exactly when they reach the same file or device; empty when the
// path reaches nothing (yet). POSIX: the device number of a device node, else the file
// system's and the inode's; Windows: "COMn" for a port name, else the volume and file index.
std::string FileIdentity(const std::string& path);

}  // namespace kup::platform
