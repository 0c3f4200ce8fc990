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

Handle ObservedComm::CreateFileA(const std::string& portName) { return system_.CreateFileA(portName); }

bool ObservedComm::SetupComm(Handle h, std::uint32_t inQueue, std::uint32_t outQueue) {
  return system_.SetupComm(h, inQueue, outQueue);
}

bool ObservedComm::SetCommState(Handle h, const Dcb& dcb) { return system_.SetCommState(h, dcb); }

bool ObservedComm::SetCommTimeouts(Handle h, const CommTimeouts& timeouts) {
  return system_.SetCommTimeouts(h, timeouts);
}

bool ObservedComm::SetCommMask(Handle h, std::uint32_t mask) {
  const bool ok = system_.SetCommMask(h, mask);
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
    ++entered_;
    lastEntered_ = Clock::now();
    changed_.wait(guard, [&] { return !holdAll_ && !holdUntilCleared_; });
  }
  const bool ok = system_.WaitCommEvent(h, mask);
  const std::uint32_t seen = ok ? mask : 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    ++returned_;
    if ((seen & EV_RXCHAR) != 0) ++rxCharWaits_;
  }
  return ok;  // the system's last error of this thread is left as the wait set it
}

bool ObservedComm::EscapeCommFunction(Handle h, std::uint32_t function) {
  return system_.EscapeCommFunction(h, function);
}

bool ObservedComm::SetCommBreak(Handle h) { return system_.SetCommBreak(h); }

bool ObservedComm::ClearCommBreak(Handle h) { return system_.ClearCommBreak(h); }

bool ObservedComm::PurgeComm(Handle h, std::uint32_t flags) { return system_.PurgeComm(h, flags); }

bool ObservedComm::ClearCommError(Handle h, std::uint32_t& errors, ComStat& stat) {
  return system_.ClearCommError(h, errors, stat);
}

bool ObservedComm::GetCommModemStatus(Handle h, std::uint32_t& status) {
  return system_.GetCommModemStatus(h, status);
}

bool ObservedComm::ReadFile(Handle h, void* buffer, std::uint32_t count, std::uint32_t& transferred,
                            Overlapped& ov) {
  const bool ok = system_.ReadFile(h, buffer, count, transferred, ov);
  if (ok) {
    std::lock_guard<std::mutex> guard(lock_);
    bytesRead_ += transferred;
  }
  return ok;
}

bool ObservedComm::WriteFile(Handle h, const void* buffer, std::uint32_t count, std::uint32_t& transferred,
                             Overlapped& ov) {
  return system_.WriteFile(h, buffer, count, transferred, ov);
}

bool ObservedComm::GetOverlappedResult(Handle h, Overlapped& ov, std::uint32_t& transferred) {
  return system_.GetOverlappedResult(h, ov, transferred);
}

bool ObservedComm::CancelIo(Handle h, Overlapped& ov) { return system_.CancelIo(h, ov); }

bool ObservedComm::CloseHandle(Handle h) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    mostPauses_ = std::max(mostPauses_, pausesThisClose_);
    pausesThisClose_ = 0;
  }
  return system_.CloseHandle(h);
}

EventHandle ObservedComm::CreateEventA(bool manualReset, bool initialState) {
  return system_.CreateEventA(manualReset, initialState);
}

std::uint32_t ObservedComm::WaitForSingleObject(EventHandle event, std::uint32_t milliseconds) {
  return system_.WaitForSingleObject(event, milliseconds);
}

bool ObservedComm::SetEvent(EventHandle event) { return system_.SetEvent(event); }

bool ObservedComm::ResetEvent(EventHandle event) { return system_.ResetEvent(event); }

bool ObservedComm::CloseEvent(EventHandle event) { return system_.CloseEvent(event); }

void ObservedComm::Sleep(std::uint32_t milliseconds) {
  std::uint32_t pause = milliseconds;
  {
    std::lock_guard<std::mutex> guard(lock_);
    ++pauses_;
    ++pausesThisClose_;
    if (pauseMs_ != 0) pause = pauseMs_;
  }
  system_.Sleep(pause);
}

std::uint32_t ObservedComm::GetLastError() { return system_.GetLastError(); }

std::string ObservedComm::FormatMessageA(std::uint32_t code) { return system_.FormatMessageA(code); }

std::uint32_t ObservedComm::ErrorIoPending() const { return system_.ErrorIoPending(); }
std::uint32_t ObservedComm::ErrorTimeout() const { return system_.ErrorTimeout(); }

}  // namespace kup::test
