#pragma once
// The wake-up of a pending line-event wait: one descriptor that poll() sees readable from a
// Signal until the next Clear. SetCommMask, a write and CloseHandle use it to make the wait
// look at the port again. POSIX has no such object of its own: the OS leaf supplies it
// (linux/: an eventfd).

namespace kup::platform::posix {

// A new wake-up, not signalled, non-blocking and closed on exec; -1 with errno when none
// could be made. Closed with close().
int OpenWakeUp();

// Makes the wake-up readable. Fails only when it is readable already, which is as good.
void SignalWakeUp(int wakeFd);

// Makes it unreadable again.
void ClearWakeUp(int wakeFd);

}  // namespace kup::platform::posix
