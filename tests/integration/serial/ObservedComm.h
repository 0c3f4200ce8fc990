#pragma once
// The system's serial calls, passed through and watched: the bytes read, the event thread's
// waits and the close's pauses are counted, and a wait can be held at its start, so that a
// test knows where the event thread stands without guessing at times.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "ForwardingComm.h"

namespace kup::test {

class ObservedComm : public ForwardingComm {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ObservedComm(platform::Comm& system) : ForwardingComm(system) {}

  // Each pause of a close lasts this long instead of what was asked (75 ms).
  void ShortenPauses(std::uint32_t milliseconds);
  // While held, a wait stops at its start, before it reaches the system.
  void HoldWaits(bool hold);
  // The next wait stops at its start until a mask of 0 has been set on the port.
  void HoldNextWaitUntilMaskCleared();

  std::uint64_t BytesRead() const;
  int WaitsEntered() const;
  int RxCharWaits() const;  // waits that ended with EV_RXCHAR
  bool InWait() const;      // entered a wait that has not come back
  // All of count bytes were read and the thread has gone back to its wait since: every
  // byte is framed and every call of the pass has run.
  bool SettledAfter(std::uint64_t count) const;
  Clock::time_point LastWaitEntered() const;
  int Pauses() const;
  int MostPausesInAClose() const;

  bool SetCommMask(platform::Handle h, std::uint32_t mask) override;
  bool WaitCommEvent(platform::Handle h, std::uint32_t& mask) override;
  bool ReadFile(platform::Handle h, void* buffer, std::uint32_t count, std::uint32_t& transferred,
                platform::Overlapped& ov) override;
  bool CloseHandle(platform::Handle h) override;
  void Sleep(std::uint32_t milliseconds) override;

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::uint32_t pauseMs_ = 0;  // 0: as asked
  bool holdAll_ = false;
  bool holdUntilCleared_ = false;
  std::uint64_t bytesRead_ = 0;
  int entered_ = 0;
  int returned_ = 0;
  int rxCharWaits_ = 0;
  Clock::time_point lastEntered_{};
  int pauses_ = 0;
  int pausesThisClose_ = 0;
  int mostPauses_ = 0;
};

}  // namespace kup::test
