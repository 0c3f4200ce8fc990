/*
 * Supplies the Linux-specific choices for resolving port names.
 */
#include "platform/PortNames.h"

namespace kup::platform {

MapDevices NativeMapDevices() { return MapDevices::Paths; }

// ttyS numbers start at 0: 4 gives /dev/ttyS3.
std::string DefaultPortDevice(int number) { return "/dev/ttyS" + std::to_string(number - 1); }

}  // namespace kup::platform
