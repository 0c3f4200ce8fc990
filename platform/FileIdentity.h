#pragma once
// Which file or device a path stands for, so that two spellings of one thing (a symlink, a
// second device node, "./x" and "x") are known as one.
#include <string>

namespace kup::platform {

// A key equal for two paths exactly when they reach the same file or device; empty when the
// path reaches nothing (yet). POSIX: the device number of a device node, else the file
// system's and the inode's; Windows: "COMn" for a port name, else the volume and file index.
std::string FileIdentity(const std::string& path);

// The key of what standard output (1) or standard error (2) leads to, as FileIdentity gives it
// for a path to the same; empty when it leads nowhere that has one.
std::string StreamIdentity(int stream);

}  // namespace kup::platform
