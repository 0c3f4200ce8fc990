#pragma once
// The 200 ms timer of a console program: a tick is delivered only while messages are
// processed, at most one at a time, and ticks missed while busy are not made up.
#include <chrono>
#include <cstdint>

#include "update/UpdateHost.h"

namespace kup::flash {

class TickClock {
 public:
  using Clock = std::chrono::steady_clock;

  explicit TickClock(Clock::duration period = update::TickPeriod, Clock::time_point start = Clock::now())
      : period_(period), due_(start + period) {}

  // Delivers the tick that fell due, if any: FTicks += 200, in 32-bit two's complement.
  void Deliver(Clock::time_point now = Clock::now()) {
    if (now < due_) return;
    ticks_ = update::NextTicks(ticks_);
    // The next tick keeps the schedule: a late delivery must not push every later tick back.
    // The slots that passed while we were busy are skipped, not owed.
    due_ += ((now - due_) / period_ + 1) * period_;
  }
  Clock::duration UntilDue(Clock::time_point now = Clock::now()) const {
    return now >= due_ ? Clock::duration::zero() : due_ - now;
  }
  std::int32_t Ticks() const { return ticks_; }

 private:
  Clock::duration period_;
  Clock::time_point due_;
  std::int32_t ticks_ = 0;
};

}  // namespace kup::flash
