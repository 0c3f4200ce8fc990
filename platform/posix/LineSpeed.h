#pragma once
// Line speeds in baud as numbers, so that rates without a Bxxx constant (14400, 56000, ...)
// can be set. POSIX has no call for that: the OS leaf supplies these (linux/: the kernel's
// termios2 record, in a file of its own because the kernel's termios header cannot live
// beside the C library's <termios.h>).
#include <cstdint>

namespace kup::platform::posix {

// Sets input and output speed of the tty fd to rate baud. 0 or errno.
int SetLineSpeed(int fd, std::uint32_t rate);

// The output speed of the tty fd in baud. 0 or errno.
int ReadLineSpeed(int fd, std::uint32_t& rate);

}  // namespace kup::platform::posix
