#include "platform/win32/SignalledOutcome.h"

namespace kup::platform {

std::uint32_t SignalledOutcome(HANDLE object, OVERLAPPED& request, DWORD& transferred) {
  // With wait, a status still pending after the signal counts as done; the wait itself ends
  // at once on the signalled event.
  if (::GetOverlappedResult(object, &request, &transferred, TRUE)) return 0;
  const DWORD code = ::GetLastError();
  return code != 0 ? code : ERROR_GEN_FAILURE;
}

}  // namespace kup::platform
