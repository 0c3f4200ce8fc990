#pragma once
// The end of a write: the kernel takes the bytes long before they have left the line
// (about 145 ms for a data record at 9600 baud), and the reply wait must not start early.
#include <chrono>
#include <cstdint>

#include "platform/posix/TtyCalls.h"

namespace kup::platform::posix {

// Waits until the transmit queue of fd is empty and its last character has left the line.
// 0, ETIMEDOUT when the queue still holds bytes at the deadline, or the errno of a failed
// call. tcdrain has no bound of its own, so it runs only once the queue is empty and what is
// left sits in the UART's FIFO.
int DrainOutput(TtyCalls& calls, int fd, std::uint32_t baudRate, std::chrono::steady_clock::time_point deadline);

}  // namespace kup::platform::posix
