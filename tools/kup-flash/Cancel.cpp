/*
 * Turns cancel signals into one process-wide flag: the handler just stores true, and callers read
 * or set it through CancelRequested().
 */
#include "Cancel.h"

#include "platform/CancelSignals.h"

namespace kup::flash {

namespace {

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the signal handler's flag
std::atomic<bool> requested{false};

extern "C" void OnCancelSignal(int) { requested = true; }

}  // namespace

std::atomic<bool>& CancelRequested() { return requested; }

void InstallCancel() { platform::InstallCancelSignals(OnCancelSignal); }

}  // namespace kup::flash
