// The line speed through termios2.
#include "platform/posix/LineSpeed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace kup::platform::posix {

int SetLineSpeed(int fd, std::uint32_t rate) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) {
    return errno;
  }
  // BOTHER in the output bits and none in the input bits: input runs at the output speed.
  t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= BOTHER;
  t.c_ispeed = rate;
  t.c_ospeed = rate;
  if (ioctl(fd, TCSETS2, &t) != 0) {
    return errno;
  }
  return 0;
}

int ReadLineSpeed(int fd, std::uint32_t& rate) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) {
    return errno;
  }
  rate = t.c_ospeed;
  return 0;
}

}  // namespace kup::platform::posix
