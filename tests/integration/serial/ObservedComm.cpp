/*
 * Forwards each overridden serial call to the base class and keeps counts and hold flags around it
 * under one mutex. The mutex is never held during the forwarded call, so a thread blocked in a
 * wait does not lock out another thread's calls or the counters. A wait is counted on entry and
 * again on return, and the difference tells whether one is inside. Pauses are tallied from a mask
 * of 0 up to CloseHandle, which keeps the largest tally.
 */
#include "ObservedComm.h"

#include <algorithm>

namespace kup::test {

using namespace platform;

void ObservedComm::ShortenPauses(std::uint32_t milliseconds) {
  std::lock_guard<std::mutex> guard(lock_);
  pauseMs_ = milliseconds;
}

void ObservedComm::HoldWaits(bool hold) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    holdAll_ = hold;
  }
  changed_.notify_all();
}

void ObservedComm::HoldNextWaitUntilMaskCleared() {
  std::lock_guard<std::mutex> guard(lock_);
  holdUntilCleared_ = true;
}

std::uint64_t ObservedComm::BytesRead() const {
  std::lock_guard<std::mutex> guard(lock_);
  return bytesRead_;
}

int ObservedComm::WaitsEntered() const {
  std::lock_guard<std::mutex> guard(lock_);
  return entered_;
}

int ObservedComm::RxCharWaits() const {
  std::lock_guard<std::mutex> guard(lock_);
  return rxCharWaits_;
}

bool ObservedComm::InWait() const {
  std::lock_guard<std::mutex> guard(lock_);
  return entered_ > returned_;
}

bool ObservedComm::SettledAfter(std::uint64_t count) const {
  // One look under one lock: the thread reads only between waits, so once it has read
  // them all and sits in a wait, that wait began after the last of them.
  std::lock_guard<std::mutex> guard(lock_);
  return bytesRead_ >= count && entered_ > returned_;
}

ObservedComm::Clock::time_point ObservedComm::LastWaitEntered() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lastEntered_;
}

int ObservedComm::Pauses() const {
  std::lock_guard<std::mutex> guard(lock_);
  return pauses_;
}

int ObservedComm::MostPausesInAClose() const {
  std::lock_guard<std::mutex> guard(lock_);
  return mostPauses_;
}

bool ObservedComm::SetCommMask(Handle h, std::uint32_t mask) {
  // The system gets the mask first, so a held wait released below meets a mask already set to 0.
  // Released earlier, it could enter the system under the old mask.
  const bool ok = ForwardingComm::SetCommMask(h, mask);
  if (mask == 0) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      holdUntilCleared_ = false;
      pausesThisClose_ = 0;
    }
    changed_.notify_all();
  }
  return ok;
}

bool ObservedComm::WaitCommEvent(Handle h, std::uint32_t& mask) {
  {
    std::unique_lock<std::mutex> guard(lock_);
    // Counted before the hold, so a wait stopped here already shows as InWait. Both holds must be
    // off before it goes on.
    ++entered_;
    lastEntered_ = Clock::now();
    changed_.wait(guard, [&] { return !holdAll_ && !holdUntilCleared_; });
  }
  const bool ok = ForwardingComm::WaitCommEvent(h, mask);
  // The mask of a failed wait is not looked at, so it adds nothing to rxCharWaits_.
  const std::uint32_t seen = ok ? mask : 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    ++returned_;
    if ((seen & EV_RXCHAR) != 0) ++rxCharWaits_;
  }
  return ok;  // the system's last error of this thread is left as the wait set it
}

bool ObservedComm::ReadFile(Handle h, void* buffer, std::uint32_t count, std::uint32_t& transferred, Overlapped& ov) {
  const bool ok = ForwardingComm::ReadFile(h, buffer, count, transferred, ov);
  if (ok) {
    std::lock_guard<std::mutex> guard(lock_);
    bytesRead_ += transferred;
  }
  return ok;
}

bool ObservedComm::CloseHandle(Handle h) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Closes with 2, 5 and 1 pauses leave 5.
    mostPauses_ = std::max(mostPauses_, pausesThisClose_);
    pausesThisClose_ = 0;
  }
  return ForwardingComm::CloseHandle(h);
}

void ObservedComm::Sleep(std::uint32_t milliseconds) {
  std::uint32_t pause = milliseconds;
  {
    std::lock_guard<std::mutex> guard(lock_);
    ++pauses_;
    ++pausesThisClose_;
    if (pauseMs_ != 0) pause = pauseMs_;
  }
  ForwardingComm::Sleep(pause);
}

}  // namespace kup::test
