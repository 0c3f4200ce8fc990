// What any POSIX system says of its serial ports; the listing of them needs what the OS leaf
// has (linux/SerialPorts.cpp).
#include <cerrno>
#include <cstdint>

#include "platform/SerialPorts.h"

namespace kup::platform {

bool IsPermissionDenied(std::uint32_t code) { return code == EACCES || code == EPERM; }

}  // namespace kup::platform
