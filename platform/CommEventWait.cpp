#include "platform/CommEventWait.h"

#include <algorithm>

namespace kup::platform {

namespace {
constexpr int MaxCount = 1 << 16;  // long past the longest pause; never wraps
}  // namespace

CommEventWait::CommEventWait(Codes codes, std::chrono::milliseconds retryPause, std::chrono::milliseconds longestPause)
    : codes_(codes), retryPause_(retryPause), longestPause_(longestPause) {}

std::chrono::milliseconds CommEventWait::PauseAfter(int givenUp, std::chrono::milliseconds retryPause,
                                                    std::chrono::milliseconds longestPause) {
  std::chrono::milliseconds pause = retryPause;
  for (int n = 1; n < givenUp && pause < longestPause; ++n) pause *= 2;
  return std::max(retryPause, std::min(pause, longestPause));
}

std::uint32_t CommEventWait::SetMask(Driver& driver, std::uint32_t mask) {
  // Under the lock, so that a wait putting the reduced mask back can never overwrite a
  // mask set after it (the close clears it to end the wait).
  std::lock_guard<std::mutex> lock(mutex_);
  requested_ = mask;
  ++changes_;
  changed_.notify_all();
  return driver.SetMask(modemless_ ? mask & ~ModemEvents : mask);
}

bool CommEventWait::LacksModemLines(Driver& driver) {
  if (!modemless_ && driver.ModemStatus() == codes_.notSupported) modemless_ = true;
  return modemless_;
}

std::uint32_t CommEventWait::Wait(Driver& driver, std::uint32_t& events) {
  std::unique_lock<std::mutex> lock(mutex_);
  int givenUp = 0;  // waits the driver gave up in a row, in this call
  for (;;) {
    if (closed_) return codes_.aborted;
    const std::uint64_t seen = changes_;
    const auto maskChanged = [&] { return closed_ || changes_ != seen; };

    if (modemless_ && requested_ != 0 && (requested_ & ~ModemEvents) == 0) {
      // Only events this line cannot have: nothing comes until the mask changes.
      changed_.wait(lock, maskChanged);
      if (closed_) return codes_.aborted;
      events = 0;
      return 0;
    }

    lock.unlock();
    std::uint32_t got = 0;
    const std::uint32_t code = driver.Wait(got);
    lock.lock();
    if (code == 0 && (got != 0 || changes_ != seen || closed_)) {
      events = got;
      return 0;
    }
    if (closed_) return code;
    // Ended with no event though the caller changed no mask: the end that a mask change of our
    // own (the modem events dropped) owed, reaching a wait begun after it (Wine, on a busy
    // machine). Nothing happened on the line: the wait goes on, after a pause like that of a
    // wait given up, so that a driver answering so without end cannot keep us busy.
    const bool nothingHappened = code == 0;

    if (code == codes_.notSupported && !modemless_ && (requested_ & ModemEvents) != 0) {
      if (changes_ != seen) continue;  // asked again with another mask
      modemless_ = true;
      if (const std::uint32_t failed = driver.SetMask(requested_ & ~ModemEvents)) return failed;
      continue;
    }

    if (nothingHappened || (code == codes_.aborted && LacksModemLines(driver))) {
      // The driver gave the wait up by itself; nobody else ends it but a mask change.
      if (givenUp < MaxCount) ++givenUp;
      if (changes_ == seen) changed_.wait_for(lock, PauseAfter(givenUp, retryPause_, longestPause_), maskChanged);
      if (closed_) return code;
      if (changes_ != seen) {
        events = 0;  // ended by the mask change, as the system reports that
        return 0;
      }
      continue;
    }
    return code;
  }
}

void CommEventWait::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

bool CommEventWait::Modemless() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return modemless_;
}

}  // namespace kup::platform
