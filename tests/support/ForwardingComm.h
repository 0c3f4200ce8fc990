#pragma once
// Passes every serial call on to another Comm unchanged, so that a test double derived from
// it overrides only the calls it watches or changes.
#include <cstdint>
#include <string>

#include "platform/Comm.h"

namespace kup::test {

class ForwardingComm : public platform::Comm {
 public:
  explicit ForwardingComm(platform::Comm& next) : next_(next) {}

  platform::Handle CreateFileA(const std::string& portName) override { return next_.CreateFileA(portName); }
  bool SetupComm(platform::Handle h, std::uint32_t inQueue, std::uint32_t outQueue) override {
    return next_.SetupComm(h, inQueue, outQueue);
  }
  bool SetCommState(platform::Handle h, const platform::Dcb& dcb) override { return next_.SetCommState(h, dcb); }
  bool SetCommTimeouts(platform::Handle h, const platform::CommTimeouts& timeouts) override {
    return next_.SetCommTimeouts(h, timeouts);
  }
  bool SetCommMask(platform::Handle h, std::uint32_t mask) override { return next_.SetCommMask(h, mask); }
  bool WaitCommEvent(platform::Handle h, std::uint32_t& mask) override { return next_.WaitCommEvent(h, mask); }
  bool EscapeCommFunction(platform::Handle h, std::uint32_t function) override {
    return next_.EscapeCommFunction(h, function);
  }
  bool SetCommBreak(platform::Handle h) override { return next_.SetCommBreak(h); }
  bool ClearCommBreak(platform::Handle h) override { return next_.ClearCommBreak(h); }
  bool PurgeComm(platform::Handle h, std::uint32_t flags) override { return next_.PurgeComm(h, flags); }
  bool ClearCommError(platform::Handle h, std::uint32_t& errors, platform::ComStat& stat) override {
    return next_.ClearCommError(h, errors, stat);
  }
  bool GetCommModemStatus(platform::Handle h, std::uint32_t& status) override {
    return next_.GetCommModemStatus(h, status);
  }
  bool ReadFile(platform::Handle h, void* buffer, std::uint32_t count, std::uint32_t& transferred,
                platform::Overlapped& ov) override {
    return next_.ReadFile(h, buffer, count, transferred, ov);
  }
  bool WriteFile(platform::Handle h, const void* buffer, std::uint32_t count, std::uint32_t& transferred,
                 platform::Overlapped& ov) override {
    return next_.WriteFile(h, buffer, count, transferred, ov);
  }
  bool GetOverlappedResult(platform::Handle h, platform::Overlapped& ov, std::uint32_t& transferred) override {
    return next_.GetOverlappedResult(h, ov, transferred);
  }
  bool CancelIo(platform::Handle h, platform::Overlapped& ov) override { return next_.CancelIo(h, ov); }
  bool CloseHandle(platform::Handle h) override { return next_.CloseHandle(h); }
  platform::EventHandle CreateEventA(bool manualReset, bool initialState) override {
    return next_.CreateEventA(manualReset, initialState);
  }
  std::uint32_t WaitForSingleObject(platform::EventHandle event, std::uint32_t milliseconds) override {
    return next_.WaitForSingleObject(event, milliseconds);
  }
  bool SetEvent(platform::EventHandle event) override { return next_.SetEvent(event); }
  bool ResetEvent(platform::EventHandle event) override { return next_.ResetEvent(event); }
  bool CloseEvent(platform::EventHandle event) override { return next_.CloseEvent(event); }
  void Sleep(std::uint32_t milliseconds) override { next_.Sleep(milliseconds); }
  std::uint32_t GetLastError() override { return next_.GetLastError(); }
  std::string FormatMessageA(std::uint32_t code) override { return next_.FormatMessageA(code); }
  std::uint32_t ErrorIoPending() const override { return next_.ErrorIoPending(); }
  std::uint32_t ErrorTimeout() const override { return next_.ErrorTimeout(); }

 private:
  platform::Comm& next_;
};

}  // namespace kup::test
