#include "platform/posix/Drain.h"

#include <algorithm>
#include <cerrno>
#include <thread>

namespace kup::platform::posix {
namespace {

// The shortest character on the line (start bit, 8 data bits, stop bit): a step never
// sleeps past the moment the queue could be empty.
constexpr std::uint64_t MinBitsPerCharacter = 10;

}  // namespace

int DrainOutput(TtyCalls& calls, int fd, std::uint32_t baudRate, std::chrono::steady_clock::time_point deadline) {
  using namespace std::chrono;
  const std::uint64_t rate = baudRate != 0 ? baudRate : 9600;
  for (;;) {
    int unsent = 0;
    if (const int code = calls.OutputQueue(fd, unsent); code != 0) {
      return code;
    }
    if (unsent <= 0) {
      break;
    }
    const auto now = steady_clock::now();
    if (now >= deadline) {
      return ETIMEDOUT;
    }
    const microseconds lineTime(static_cast<std::uint64_t>(unsent) * MinBitsPerCharacter * 1'000'000 / rate);
    const steady_clock::duration step = std::max<microseconds>(lineTime, milliseconds(1));
    std::this_thread::sleep_for(std::min(step, deadline - now));
  }
  return calls.Drain(fd);
}

}  // namespace kup::platform::posix
