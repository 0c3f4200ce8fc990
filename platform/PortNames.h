#pragma once
// Which device stands behind a port name where ports are devices named by path (POSIX).
#include <string>

namespace kup::platform {

// "COMn" (n from 1 on) names the device given by the environment variable KUP_COMn when it
// is set and not empty, else the system's n-th serial port (DefaultPortDevice). Any other
// name is taken as a device path as it is.
std::string ResolvePortName(const std::string& name);

// The device of the system's own n-th serial port (n from 1 on): the OS leaf's naming
// (linux/: /dev/ttyS(n-1)).
std::string DefaultPortDevice(int number);

}  // namespace kup::platform
