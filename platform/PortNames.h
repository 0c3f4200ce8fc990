#pragma once
// Which device stands behind a port name on POSIX systems.
#include <string>

namespace kup::platform {

// "COMn" (n from 1 on) names the device given by the environment variable KUP_COMn when it
// is set and not empty, else /dev/ttyS(n-1). Any other name is taken as a device path as it is.
std::string ResolvePortName(const std::string& name);

}  // namespace kup::platform
