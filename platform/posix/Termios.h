#pragma once
// The line settings of a tty: raw mode at open, a Dcb mapped onto termios.
// Each function returns 0 or the errno of the call that failed.
#include <cstdint>

#include "platform/CommTypes.h"

struct termios;

namespace kup::platform::posix {

// Raw bytes both ways, reads that return at once, no modem control, and a break that reads
// as a zero byte instead of flushing the queues.
int SetRawMode(int fd);

// Writes the Dcb's settings into t, which holds the tty's current ones, and keeps raw mode.
// A rate without Bxxx constant leaves the speed bits alone and comes back in customRate
// (else 0), to be set through SetLineSpeed. EINVAL or ENOTSUP, t untouched, for what ApplyDcb refuses.
int MapDcb(const Dcb& dcb, ::termios& t, std::uint32_t& customRate);

// The Dcb's rate, byte size, parity, stop bits and flow control. Refuses (EINVAL, nothing
// changed) what the line cannot do: unknown rates, byte sizes other than 7 and 8,
// one and a half stop bits, an XON/XOFF handshake whose two characters are the same.
// The DTR/DSR handshake has no counterpart in Linux's termios: refused with ENOTSUP rather
// than a line that silently runs without the flow control asked for. The parity check marks
// the bytes with errors (PARMRK), so that they can be told from real zeros.
int ApplyDcb(int fd, const Dcb& dcb);

}  // namespace kup::platform::posix
