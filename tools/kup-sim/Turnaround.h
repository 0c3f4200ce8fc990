#pragma once
// How fast the host comes back: from each byte we put on the line while a run is open (an
// answer, the identification byte) to the first byte the host sends after it, as we see
// both. The host's whole share of a stop-and-wait run, for the benchmarks.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tools/kup-sim/Pacer.h"

namespace kup::sim {

class Turnaround {
 public:
  // We wrote a byte the host waits for, at `at`.
  void Answered(Clock::time_point at);
  // Bytes from the host were read at `at`: the gap since the latest answer counts once.
  void Received(Clock::time_point at);
  void Reset();

  const std::vector<Clock::duration>& Gaps() const { return gaps_; }
  // From the first answer of the run to its last one.
  Clock::duration Span() const;
  // "host turnaround: 1084 gaps, median 41 us, 99% 95 us, max 310 us; 0x20 to last answer 166.2 ms"
  std::string Summary() const;

 private:
  std::optional<Clock::time_point> first_;
  std::optional<Clock::time_point> last_;
  bool awaiting_ = false;  // an answer is out that the host has not come back from yet
  std::vector<Clock::duration> gaps_;
};

}  // namespace kup::sim
