#pragma once
// The line-event wait behind WaitCommEvent, and the modem-line baseline taken at open.
#include <cstdint>

#include "platform/posix/Port.h"

namespace kup::platform::posix {

// Finds out whether the port has modem lines and line counters, and records their state as
// the baseline for later changes.
void ProbeModemLines(PortState& port);

// Blocks until an event of the port's mask occurs and returns 0 with those events. Returns 0
// with no events as soon as the mask is set anew (a mask of 0 ends a wait), EINVAL when the
// mask is empty as the wait begins, ECANCELED when the port is being closed, EIO when the line
// is gone (hang-up), EBUSY when a wait is already in progress on the port, or the errno of a
// failed call.
int WaitLineEvents(PortState& port, std::uint32_t& events);

}  // namespace kup::platform::posix
