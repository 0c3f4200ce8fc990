// The outcome of an overlapped request read once its event is signalled, with the request's
// status as the system may leave it at that moment.
#include "platform/win32/SignalledOutcome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kup::platform {
namespace {

constexpr ULONG_PTR kStatusSuccess = 0;
constexpr ULONG_PTR kStatusPending = 0x103;
constexpr ULONG_PTR kStatusCancelled = 0xC0000120;

struct OutcomeCase {
  const char* what;
  ULONG_PTR status;
  ULONG_PTR count;
  std::uint32_t code;
  DWORD transferred;
};

TEST(SignalledOutcome, TakesTheSignalAsTheAnswer) {
  const std::vector<OutcomeCase> cases = {
      {"done", kStatusSuccess, 4, 0, 4},
      // Wine's comm-event wait: signalled, but its status not yet moved from pending.
      {"signalled while its status still says pending", kStatusPending, 4, 0, 4},
      {"ended by the system", kStatusCancelled, 0, ERROR_OPERATION_ABORTED, 0},
  };
  for (const OutcomeCase& c : cases) {
    OVERLAPPED request{};
    request.hEvent = ::CreateEventA(nullptr, TRUE, TRUE, nullptr);
    ASSERT_NE(request.hEvent, nullptr) << c.what;
    request.Internal = c.status;
    request.InternalHigh = c.count;
    // A wait that never ended is caught by the test's time-out.
    DWORD transferred = 99;
    const std::uint32_t code = SignalledOutcome(::GetCurrentProcess(), request, transferred);
    EXPECT_EQ(code, c.code) << c.what;
    if (c.code == 0) {
      EXPECT_EQ(transferred, c.transferred) << c.what;
    }
    ::CloseHandle(request.hEvent);
  }
}

}  // namespace
}  // namespace kup::platform
