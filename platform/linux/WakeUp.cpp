// The wake-up as an eventfd: one descriptor, a counter that no signal can overflow in practice.
#include "platform/posix/WakeUp.h"

#include <sys/eventfd.h>

namespace kup::platform::posix {

int OpenWakeUp() { return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

void SignalWakeUp(int wakeFd) {
  // Only fails when the counter is saturated, and then the waiter is woken already.
  (void)eventfd_write(wakeFd, 1);
}

void ClearWakeUp(int wakeFd) {
  eventfd_t ignored = 0;
  (void)eventfd_read(wakeFd, &ignored);
}

}  // namespace kup::platform::posix
