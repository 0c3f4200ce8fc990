#pragma once
// The outcome of an overlapped request whose event the system has signalled.
#include <windows.h>

#include <cstdint>

namespace kup::platform {

// 0 when the request succeeded, else the system's code; `transferred` gets its count. The
// event must be a manual-reset one, still signalled: the signal is the answer. Wine's
// comm-event wait can signal it while the request's status still reads "pending" (the
// thread that began the wait writes that status after its helper thread has finished it);
// read without waiting, that status would come back as ERROR_IO_INCOMPLETE, a failure
// that never happened.
std::uint32_t SignalledOutcome(HANDLE object, OVERLAPPED& request, DWORD& transferred);

}  // namespace kup::platform
