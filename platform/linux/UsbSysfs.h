#pragma once
// The USB adapter of a tty as Linux's sysfs describes it.
#include <string>

#include "platform/SerialPorts.h"

namespace kup::platform {

// The adapter above tty ttyName ("ttyUSB0") in the class folder sysClassTty ("/sys/class/tty"):
// the first folder up from the tty's device that has idVendor. Unknown for a tty without a
// device (a pty, a console) or without a USB device above it.
UsbAdapter UsbAdapterInSysfs(const std::string& sysClassTty, const std::string& ttyName);

}  // namespace kup::platform
